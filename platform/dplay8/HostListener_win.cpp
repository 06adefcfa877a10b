#include "platform/dplay8/HostListener_win.h"

#include "platform/dplay8/PeerLog_win.h"

namespace Tk3D::Net {

namespace {

// Connections taken in a row before the listener reads the hellos of all those it holds and looks
// at its stop event again.
constexpr int kMaxAcceptsInARow = 16;

uint64_t currentSecond()
{
    return uint64_t(steadyMilliseconds().count() / 1000);
}

// One second's queries left unanswered, in words; `first`: the asker of the first of them.
std::string refusalsText(const CSearchReplyLimits::Refusals& r, Endpoint first)
{
    using Verdict = CSearchReplyLimits::Verdict;
    const std::string reason = r.first == Verdict::OverAddressLimit
                                   ? "more than " + std::to_string(kMaxRepliesPerAddress) + " from its address"
                               : r.first == Verdict::OverShare
                                   ? "more than a fair share among " + std::to_string(r.askers) + " addresses"
                                   : "more than " + std::to_string(kMaxRepliesPerSecond) + " in all";
    if (r.addresses <= 1)
        return "Search queries from " + endpointText(first) + " left unanswered in one second: " + reason + " (" +
               std::to_string(r.queries) + ")";
    return "Search queries left unanswered in one second: " + reason + ", the first from " + endpointText(first) +
           " (" + std::to_string(r.queries) + " from " + std::to_string(r.addresses) + " addresses)";
}

} // namespace

bool CHostListener::open(uint32_t ip, uint16_t port)
{
    const uint16_t first = port ? port : kSessionPortFirst;
    const uint16_t count = port ? 1 : kSessionPortCount;
    for (uint16_t i = 0; i < count; ++i) {
        const Endpoint at{ip, static_cast<uint16_t>(first + i)};
        CSocket listener = openBound(SOCK_STREAM, at);
        if (!listener.valid() || listen(listener.get(), SOMAXCONN) != 0)
            continue;
        CSocket search = openBound(SOCK_DGRAM, at);
        if (!search.valid())
            continue;
        m_listen = std::move(listener);
        m_search = std::move(search);
        m_endpoint = at;
        return true;
    }
    return false;
}

bool CHostListener::start(Owner& owner, CThreadGroup& threads)
{
    // Connections are also looked for every kAcceptPollInterval, searches only when told (or when
    // a second with unanswered queries ends).
    return threads.start([this, &owner] {
        const WSAEVENT event = WSACreateEvent();
        {
            CGreeter greeter(
                event,
                [&owner](CSocket& socket, Endpoint remote, CConnection::Inbound& hello) {
                    return owner.onHello(socket, remote, hello);
                },
                [&owner](uint32_t ip) { return owner.refusesAddress(ip); });
            serve(m_listen, event, FD_ACCEPT, m_placeFreed.get(), [this, &greeter] {
                const bool more = acceptWaiting(greeter);
                const Clock::time_point now = Clock::now();
                const Clock::time_point next = std::min(greeter.serve(now), now + kAcceptPollInterval);
                return more ? DWORD(0) : waitMillisecondsUntil(next, now);
            });
        }
        WSACloseEvent(event);
    }) && threads.start([this, &owner] {
        const WSAEVENT event = WSACreateEvent();
        serve(m_search, event, FD_READ, nullptr, [this, &owner] { return answerWaiting(owner); });
        WSACloseEvent(event);
    });
}

void CHostListener::serve(CSocket& socket, WSAEVENT event, long networkEvents, HANDLE also,
                          const std::function<DWORD()>& take)
{
    if (event != WSA_INVALID_EVENT && WSAEventSelect(socket.get(), event, networkEvents) == 0) {
        const HANDLE handles[3] = {m_stop.get(), event, also};
        const DWORD count = also ? 3 : 2;
        for (;;) {
            // The notice is taken before what waits, so that anything arriving meanwhile sets it
            // again. Whatever arrived before the events were chosen is taken first.
            WSANETWORKEVENTS events{};
            WSAEnumNetworkEvents(socket.get(), event, &events);
            const DWORD wait = take();
            const DWORD which = WaitForMultipleObjects(count, handles, FALSE, wait);
            if (which == WAIT_OBJECT_0 || which == WAIT_FAILED)
                break;
        }
    }
    socket.close();
}

void CHostListener::sumUpAcceptFailures()
{
    const uint64_t second = currentSecond();
    const uint64_t reset = m_resetBeforeTaken.takeRefusedBefore(second);
    const uint64_t failed = m_acceptFailed.takeRefusedBefore(second);
    if (reset + failed == 0)
        return;
    std::string text;
    if (reset > 0)
        text = std::to_string(reset) + " connections were reset by their peers before they could be accepted";
    if (failed > 0)
        text += (reset > 0 ? "; " : "") + std::to_string(failed) + " connections could not be accepted (the last: error " +
                std::to_string(m_lastAcceptError) + ")";
    logPeerLine(0, text);
}

bool CHostListener::acceptWaiting(CGreeter& greeter)
{
    sumUpAcceptFailures();
    for (int taken = 0; taken < kMaxAcceptsInARow; ++taken) {
        sockaddr_in from{};
        int fromSize = sizeof from;
        CSocket s(::accept(m_listen.get(), reinterpret_cast<sockaddr*>(&from), &fromSize));
        if (!s.valid()) {
            const int error = WSAGetLastError();
            // A connection that its peer reset before it was taken (Wine tells of it as one not
            // connected, having found no peer address): the next one may be fine. No address is
            // known for it: it is counted, and summed up when its second has ended.
            if (error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAEINTR || error == WSAENOTCONN) {
                m_resetBeforeTaken.admit(currentSecond());
                continue;
            }
            // Nothing waits, or the resources lack (the poll tries again).
            if (error != WSAEWOULDBLOCK) {
                m_acceptFailed.admit(currentSecond());
                m_lastAcceptError = error;
            }
            return false;
        }
        u_long nonBlocking = 1;
        ioctlsocket(s.get(), FIONBIO, &nonBlocking);
        greeter.add(std::move(s), fromSockaddr(from), Clock::now());
    }
    return true;
}

uint32_t CHostListener::deviceIpToward(uint32_t asker)
{
    // An asker usually asks a few times in a row: its route is looked up once.
    if (asker != m_lastAsker || m_lastDeviceIp == 0) {
        m_lastAsker = asker;
        m_lastDeviceIp = asker == loopbackIp() ? loopbackIp() : localIpToward(Endpoint{asker, kSessionPortFirst});
    }
    return m_lastDeviceIp;
}

DWORD CHostListener::answerWaiting(Owner& owner)
{
    // The refusals of a second that has ended, in one line.
    auto sumUp = [this] {
        if (const auto refused = m_replyLimits.takeRefusals(currentSecond()))
            logPeerLine(m_firstRefused.ip, refusalsText(*refused, m_firstRefused));
    };
    // One byte more than a datagram may have, so that an oversized one is seen as such.
    std::vector<uint8_t> buffer(kMaxDatagramBytes + 1);
    for (;;) {
        sockaddr_in from{};
        int fromSize = sizeof from;
        const int n = recvfrom(m_search.get(), reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()),
                               0, reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (n < 0) {
            const int error = WSAGetLastError();
            // A datagram larger than the buffer, or an ICMP report of an earlier reply: skip it.
            if (error == WSAEMSGSIZE || error == WSAECONNRESET)
                continue;
            break;
        }
        if (fromSize < static_cast<int>(sizeof from) || from.sin_family != AF_INET)
            continue;
        const std::optional<Datagram> datagram = decodeDatagram(
            std::span<const uint8_t>(buffer.data(), static_cast<size_t>(n)));
        const EnumQuery* query = datagram ? std::get_if<EnumQuery>(&*datagram) : nullptr;
        if (!query)
            continue;
        // A reply is larger than its query and goes to whatever address the query names: the
        // replies of one address and of all together are limited, and shared among the askers.
        sumUp();
        const Endpoint asker = fromSockaddr(from);
        const auto now = uint64_t(steadyMilliseconds().count());
        const CSearchReplyLimits::Decision limit = m_replyLimits.admitAt(asker.ip, now);
        if (limit.verdict != CSearchReplyLimits::Verdict::Answer) {
            if (limit.firstRefusal)
                m_firstRefused = asker;
            m_lastRefusalSecond = now / 1000;
            continue;
        }
        // The reply goes straight back to the asker, over the interface its route takes; the
        // device is this computer's address on that route.
        Endpoint device = m_endpoint;
        if (device.ip == 0)
            device.ip = deviceIpToward(from.sin_addr.s_addr);
        const std::optional<std::vector<uint8_t>> reply = owner.onQuery(*query, asker, device);
        if (reply)
            sendto(m_search.get(), reinterpret_cast<const char*>(reply->data()), static_cast<int>(reply->size()), 0,
                   reinterpret_cast<const sockaddr*>(&from), sizeof from);
    }
    sumUp();
    // Back when a second with unanswered queries has ended, to sum them up.
    const std::chrono::milliseconds now = steadyMilliseconds();
    if (m_lastRefusalSecond != uint64_t(now.count() / 1000))
        return INFINITE;
    return DWORD(untilSecondEnded(now).count());
}

} // namespace Tk3D::Net
