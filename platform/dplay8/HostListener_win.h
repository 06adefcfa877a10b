// The host's two sockets on one port number: the TCP listener that accepts joiners and the UDP
// socket that answers session searches, each served by a thread of its own, so that neither waits
// for the other. The connection thread also reads the joiners' hellos and keeps them in the join
// line (Greeter_win.h); search replies are limited (HostLimits.h).
#pragma once

#include "platform/dplay8/Socket_win.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/RateLimit.h"
#include "platform/dplay8/Connection_win.h"
#include "platform/dplay8/Greeter_win.h"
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
        // A joiner's connection from `remote` whose first frame, `hello`, has arrived whole (on the
        // listener's connection thread): takes it over (`socket` moved from) or drops it, and true;
        // false when it has no place for it yet (it is offered again after placeFreed, or soon).
        virtual bool onHello(CSocket& socket, Endpoint remote, CConnection::Inbound& hello) = 0;
        // Why every hello from `ip` is refused at once, if it is (on the listener's connection
        // thread).
        virtual std::optional<std::string> refusesAddress(uint32_t ip) = 0;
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
    // A joiner's place became free: a hello that waits for one is offered again at once.
    void placeFreed() { m_placeFreed.set(); }
    Endpoint endpoint() const { return m_endpoint; }

private:
    // Calls `take` whenever the socket has one of `networkEvents` or `also` is set, and by the
    // time `take` answers, until stop; `take` answers 0 when more may wait at once. Closes the
    // socket at the end. `event` is the socket's (the greeter's sockets share it).
    void serve(CSocket& socket, WSAEVENT event, long networkEvents, HANDLE also, const std::function<DWORD()>& take);
    // Takes the connections that wait; true when it stopped before it was told that none waits.
    bool acceptWaiting(CGreeter& greeter);
    // The connections that could not be accepted in the seconds that have ended, in one line.
    void sumUpAcceptFailures();
    // Answers the queries that wait; how long to wait for the next one at most.
    DWORD answerWaiting(Owner& owner);
    // This computer's address on the route to an asker (both in network byte order).
    uint32_t deviceIpToward(uint32_t asker);

    CSocket m_listen;
    CSocket m_search;
    Endpoint m_endpoint;
    CEvent m_stop{true};
    CEvent m_placeFreed{false};

    // Connection thread only: connections that could not be accepted (no address is known for
    // them), counted by second (none is let through).
    CPerSecondLimit m_resetBeforeTaken{0};
    CPerSecondLimit m_acceptFailed{0};
    int m_lastAcceptError = 0;

    // Search thread only.
    uint32_t m_lastAsker = 0;
    uint32_t m_lastDeviceIp = 0;
    CSearchReplyLimits m_replyLimits;
    Endpoint m_firstRefused;          // the first asker left unanswered in the last such second
    uint64_t m_lastRefusalSecond = 0; // the last second with a query left unanswered
};

} // namespace Tk3D::Net
