// The host's two sockets on one port number: the TCP listener that accepts joiners and the UDP
// socket that answers session searches, each served by a thread of its own, so that neither waits
// for the other. Search replies are limited (HostLimits.h).
#pragma once

#include "platform/dplay8/Socket_win.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/dplay8/HostLimits.h"
#include "platform/dplay8/ThreadGroup.h"
#include "platform/dplay8/Wire.h"

namespace Tk3D::Net {

// The listener takes whatever connections wait each time it is told of one and, in case a notice
// is lost or an accept fails for want of resources, at least this often.
inline constexpr std::chrono::milliseconds kAcceptPollInterval{250};

class CHostListener {
public:
    class Owner {
    public:
        // A joiner's connection from `remote` arrived (on the listener's connection thread).
        virtual void onAccepted(CSocket socket, Endpoint remote) = 0;
        // A well-formed search query arrived from `from` within the reply limits; the reply to send
        // back, if any (on the listener's search thread).
        virtual std::optional<std::vector<uint8_t>> onQuery(const EnumQuery& query, Endpoint from, Endpoint device) = 0;

    protected:
        ~Owner() = default;
    };

    // Binds both sockets to `ip` (0: every interface) and `port`, or to the first free port of the
    // session range when `port` is 0. False when no port could be bound.
    bool open(uint32_t ip, uint16_t port);
    // Serves on two threads of `threads` until stop.
    bool start(Owner& owner, CThreadGroup& threads);
    void stop() { m_stop.set(); }
    Endpoint endpoint() const { return m_endpoint; }

private:
    // Calls `take` whenever the socket has one of `networkEvents`, and after `pollMs` without one,
    // until stop; `take` answers true when more may wait at once. Closes the socket at the end.
    void serve(CSocket& socket, long networkEvents, DWORD pollMs, const std::function<bool()>& take);
    // Takes the connections that wait; true when it stopped before it was told that none waits.
    bool acceptWaiting(Owner& owner);
    void answerWaiting(Owner& owner);
    // This computer's address on the route to an asker (both in network byte order).
    uint32_t deviceIpToward(uint32_t asker);

    CSocket m_listen;
    CSocket m_search;
    Endpoint m_endpoint;
    CEvent m_stop{true};

    // Search thread only.
    uint32_t m_lastAsker = 0;
    uint32_t m_lastDeviceIp = 0;
    CSearchReplyLimits m_replyLimits;
};

} // namespace Tk3D::Net
