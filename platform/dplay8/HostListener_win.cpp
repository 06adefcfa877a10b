#include "platform/dplay8/HostListener_win.h"

#include "platform/dplay8/PeerLog_win.h"

namespace Tk3D::Net {

namespace {

// Connections taken in a row before the listener looks at its stop event again.
constexpr int kMaxAcceptsInARow = 64;

uint64_t currentSecond()
{
    return uint64_t(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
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
    // Connections are also looked for every kAcceptPollInterval, searches only when told.
    return threads.start([this, &owner] {
        serve(m_listen, FD_ACCEPT, static_cast<DWORD>(kAcceptPollInterval.count()),
              [this, &owner] { return acceptWaiting(owner); });
    }) && threads.start([this, &owner] {
        serve(m_search, FD_READ, INFINITE, [this, &owner] {
            answerWaiting(owner);
            return false;
        });
    });
}

void CHostListener::serve(CSocket& socket, long networkEvents, DWORD pollMs, const std::function<bool()>& take)
{
    WSAEVENT event = WSACreateEvent();
    if (WSAEventSelect(socket.get(), event, networkEvents) == 0) {
        const HANDLE handles[2] = {m_stop.get(), event};
        for (;;) {
            // The notice is taken before what waits, so that anything arriving meanwhile sets it
            // again. Whatever arrived before the events were chosen is taken first.
            WSANETWORKEVENTS events{};
            WSAEnumNetworkEvents(socket.get(), event, &events);
            const bool moreMayWait = take();
            const DWORD which = WaitForMultipleObjects(2, handles, FALSE, moreMayWait ? 0 : pollMs);
            if (which == WAIT_OBJECT_0 || which == WAIT_FAILED)
                break;
        }
    }
    socket.close();
    WSACloseEvent(event);
}

bool CHostListener::acceptWaiting(Owner& owner)
{
    for (int taken = 0; taken < kMaxAcceptsInARow; ++taken) {
        sockaddr_in from{};
        int fromSize = sizeof from;
        CSocket s(::accept(m_listen.get(), reinterpret_cast<sockaddr*>(&from), &fromSize));
        if (!s.valid()) {
            const int error = WSAGetLastError();
            // A connection that its peer reset before it was taken: the next one may be fine.
            if (error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAEINTR)
                continue;
            // Nothing waits, or the resources lack (the poll tries again).
            if (error != WSAEWOULDBLOCK)
                logPeerLine("A connection could not be accepted: error " + std::to_string(error));
            return false;
        }
        // An accepted socket inherits the listener's event selection; the connection chooses its own.
        WSAEventSelect(s.get(), nullptr, 0);
        u_long nonBlocking = 1;
        ioctlsocket(s.get(), FIONBIO, &nonBlocking);
        owner.onAccepted(std::move(s), fromSockaddr(from));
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

void CHostListener::answerWaiting(Owner& owner)
{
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
            return;
        }
        if (fromSize < static_cast<int>(sizeof from) || from.sin_family != AF_INET)
            continue;
        const std::optional<Datagram> datagram = decodeDatagram(
            std::span<const uint8_t>(buffer.data(), static_cast<size_t>(n)));
        const EnumQuery* query = datagram ? std::get_if<EnumQuery>(&*datagram) : nullptr;
        if (!query)
            continue;
        // A reply is larger than its query and goes to whatever address the query names: the
        // replies of one address and of all together are limited.
        const Endpoint asker = fromSockaddr(from);
        const CSearchReplyLimits::Decision limit = m_replyLimits.admit(asker.ip, currentSecond());
        if (limit.verdict != CSearchReplyLimits::Verdict::Answer) {
            if (limit.firstRefusal)
                logPeerLine(
                    limit.verdict == CSearchReplyLimits::Verdict::OverAddressLimit
                        ? "Search queries from " + endpointText(asker) + " left unanswered this second: more than " +
                              std::to_string(kMaxRepliesPerAddress) + " from its address"
                        : "Search queries left unanswered this second: more than " +
                              std::to_string(kMaxRepliesPerSecond) + " in all, the first from " + endpointText(asker));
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
}

} // namespace Tk3D::Net
