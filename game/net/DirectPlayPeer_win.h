// The world's peer over a DirectPlay 8 peer object: sends go to every other player of the session
// with one buffer and no completion context; receive buffers go back with ReturnBuffer. Results
// are not examined (a failed send is not reported, DirectPlay retries guaranteed ones).
#pragma once

#include <dplay8.h>

#include "engine/core/ComPtr.h"
#include "game/net/NetMsg.h"
#include "game/pool/NetPeer.h"

namespace Tk3D {

class CDirectPlayPeer final : public INetPeer {
public:
    // Holds a reference to `peer`.
    explicit CDirectPlayPeer(IDirectPlay8Peer* peer) : m_peer(peer) {}

    void sendToAll(std::span<const uint8_t> payload, uint32_t flags, uint32_t timeoutMs) override;
    void returnBuffer(uint32_t bufferHandle) override;

    IDirectPlay8Peer* get() const { return m_peer.get(); }

private:
    ComPtr<IDirectPlay8Peer> m_peer;
};

// The copy a received message keeps of DirectPlay's receive notification.
CNetReceive netReceiveOf(const DPNMSG_RECEIVE& notification);

} // namespace Tk3D
