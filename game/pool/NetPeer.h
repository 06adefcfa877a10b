// The world's network peer as the game's messages use it: one send to every other player of the
// session and the return of a receive buffer. The Windows build wraps the session's DirectPlay 8
// peer (game/net/DirectPlayPeer_win.h); tests install a fake that records what is sent.
#pragma once

#include <cstdint>
#include <span>

namespace Tk3D {

class INetPeer {
public:
    virtual ~INetPeer() = default;
    // Sends `payload` to every other player with the send flags and time-out (milliseconds, 0 for
    // none) of its send mode. The payload is copied before the call returns; a failed send is not
    // reported.
    virtual void sendToAll(std::span<const uint8_t> payload, uint32_t flags, uint32_t timeoutMs) = 0;
    // Gives a receive buffer kept for a queued message back to the peer.
    virtual void returnBuffer(uint32_t bufferHandle) = 0;
};

} // namespace Tk3D
