// The host's two sockets on one port number: the TCP listener that accepts joiners and the UDP
// socket that answers session searches, served by one thread.
#pragma once

#include "platform/dplay8/Socket_win.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/dplay8/ThreadGroup.h"
#include "platform/dplay8/Wire.h"

namespace Tk3D::Net {

class CHostListener {
public:
    class Owner {
    public:
        // A joiner's connection arrived.
        virtual void onAccepted(CSocket socket) = 0;
        // A well-formed search query arrived from `from`; the reply to send back, if any.
        virtual std::optional<std::vector<uint8_t>> onQuery(const EnumQuery& query, Endpoint from, Endpoint device) = 0;

    protected:
        ~Owner() = default;
    };

    // Binds both sockets to `ip` (0: every interface) and `port`, or to the first free port of the
    // session range when `port` is 0. False when no port could be bound.
    bool open(uint32_t ip, uint16_t port);
    // Serves on a thread of `threads` until stop.
    bool start(Owner& owner, CThreadGroup& threads);
    void stop() { m_stop.set(); }
    Endpoint endpoint() const { return m_endpoint; }

private:
    void serve(Owner& owner);
    void acceptAll(Owner& owner);
    void answerAll(Owner& owner);
    // This computer's address on the route to an asker (both in network byte order).
    uint32_t deviceIpToward(uint32_t asker);

    CSocket m_listen;
    CSocket m_search;
    Endpoint m_endpoint;
    uint32_t m_lastAsker = 0;
    uint32_t m_lastDeviceIp = 0;
    CEvent m_stop{true};
};

} // namespace Tk3D::Net
