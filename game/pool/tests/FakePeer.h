// A peer for tests: keeps every payload sent through it, in order, with its flags and time-out,
// and every receive buffer given back. Safe to use from several threads.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "game/pool/NetPeer.h"

namespace Tk3D::Testing {

class CFakePeer final : public INetPeer {
public:
    struct CSent {
        std::vector<uint8_t> payload;
        uint32_t flags = 0;
        uint32_t timeoutMs = 0;
    };

    void sendToAll(std::span<const uint8_t> payload, uint32_t flags, uint32_t timeoutMs) override
    {
        std::lock_guard guard(m_lock);
        m_sent.push_back({{payload.begin(), payload.end()}, flags, timeoutMs});
    }
    void returnBuffer(uint32_t bufferHandle) override
    {
        std::lock_guard guard(m_lock);
        m_returned.push_back(bufferHandle);
    }

    std::vector<CSent> sent() const
    {
        std::lock_guard guard(m_lock);
        return m_sent;
    }
    std::vector<uint32_t> returned() const
    {
        std::lock_guard guard(m_lock);
        return m_returned;
    }
    // The type bytes of the payloads sent so far.
    std::vector<int> sentTypes() const
    {
        std::lock_guard guard(m_lock);
        std::vector<int> types;
        for (const CSent& sent : m_sent)
            types.push_back(sent.payload.empty() ? -1 : sent.payload[0]);
        return types;
    }
    void clear()
    {
        std::lock_guard guard(m_lock);
        m_sent.clear();
        m_returned.clear();
    }

private:
    mutable std::mutex m_lock;
    std::vector<CSent> m_sent;
    std::vector<uint32_t> m_returned;
};

} // namespace Tk3D::Testing
