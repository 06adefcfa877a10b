/*
 * Runs one session search: it sends the same encoded query to the targets at each interval, and
 * between rounds sleeps until a reply, a stop request or the next due time. Replies are decoded,
 * matched to this search by query id and application, reduced to one per session and handed to the
 * owner, whose answer may end the search. A stop request reaches the loop through an event; the
 * socket, deadlines and sightings are local to run and need no lock.
 */
#include "platform/dplay8/Enumeration_win.h"

#include <algorithm>
#include <optional>
#include <random>

#include "platform/dplay8/LocalSearch.h"

namespace Tk3D::Net {

namespace {

using Clock = std::chrono::steady_clock;

// Sessions reported by one search at most; replies from further ones are dropped.
constexpr size_t kMaxSessionsPerSearch = 256;

} // namespace

bool CEnumeration::start(Owner& owner, CThreadGroup& threads)
{
    // The captured shared pointer keeps the search alive until onFinished has returned. The owner
    // is held by plain reference, so it must outlive the thread. A failed set-up in run also ends
    // in onFinished, with DPNERR_GENERIC.
    return threads.start([self = shared_from_this(), &owner] {
        const HRESULT result = self->run(owner);
        owner.onFinished(*self, result);
    });
}

HRESULT CEnumeration::run(Owner& owner)
{
    const EnumerationRequest& r = m_request;
    CSocket socket = openBound(SOCK_DGRAM, Endpoint{r.localIp, 0});
    WSAEVENT readable = WSACreateEvent();
    if (!socket.valid() || readable == WSA_INVALID_EVENT || WSAEventSelect(socket.get(), readable, FD_READ) != 0) {
        if (readable != WSA_INVALID_EVENT)
            WSACloseEvent(readable);
        return DPNERR_GENERIC;
    }
    // The search may ask the local networks' broadcast addresses.
    BOOL broadcast = TRUE;
    setsockopt(socket.get(), SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&broadcast), sizeof broadcast);
    const Endpoint bound = localEndpoint(socket.get());

    EnumQuery query;
    query.queryId = std::random_device{}();
    query.application = r.application;
    query.userData = r.userData;
    const std::vector<uint8_t> queryBytes = encodeDatagram(query);

    CSessionSightings sightings(kMaxSessionsPerSearch);
    // The spare byte lets a datagram one over the limit arrive with its real length; a still
    // longer one fails with WSAEMSGSIZE and is skipped.
    std::vector<uint8_t> buffer(kMaxDatagramBytes + 1);
    const bool forever = r.count == INFINITE;
    DWORD sent = 0;
    Clock::time_point now = Clock::now();
    Clock::time_point nextQuery = now;
    Clock::time_point lastQuery = now;
    std::optional<Clock::time_point> endAt;
    HRESULT result = S_OK;

    for (;;) {
        now = Clock::now();
        if (WaitForSingleObject(m_stop.get(), 0) == WAIT_OBJECT_0) {
            result = DPNERR_USERCANCEL;
            break;
        }
        if ((forever || sent < r.count) && now >= nextQuery) {
            for (const Endpoint& target : r.targets) {
                const sockaddr_in to = toSockaddr(target);
                sendto(socket.get(), reinterpret_cast<const char*>(queryBytes.data()),
                       static_cast<int>(queryBytes.size()), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            }
            ++sent;
            lastQuery = now;
            nextQuery = now + std::chrono::milliseconds(r.interval);
            // The end is fixed only when the last round goes out. With the defaults, rounds leave
            // at about 0, 500 and 1000 ms and the search ends at 2500 ms; with an endless count or
            // timeout endAt stays empty.
            if (!forever && sent == r.count && r.timeout != INFINITE)
                endAt = now + std::chrono::milliseconds(r.timeout);
        }
        if (endAt && now >= *endAt)
            break;

        Clock::time_point wakeAt = now + std::chrono::seconds(1);
        if (forever || sent < r.count)
            wakeAt = std::min(wakeAt, nextQuery);
        if (endAt)
            wakeAt = std::min(wakeAt, *endAt);
        const HANDLE handles[2] = {m_stop.get(), readable};
        WaitForMultipleObjects(2, handles, FALSE, waitMillisecondsUntil(wakeAt, now));
        WSANETWORKEVENTS events{};
        // This resets the event before the queue is drained, so a datagram that arrives during the
        // loop below sets it again and the next wait returns at once.
        WSAEnumNetworkEvents(socket.get(), readable, &events);

        bool ended = false;
        // WSAEventSelect made the socket non-blocking, so an empty queue ends this loop with an
        // error instead of holding up the search.
        for (;;) {
            sockaddr_in from{};
            int fromSize = sizeof from;
            const int n = recvfrom(socket.get(), reinterpret_cast<char*>(buffer.data()),
                                   static_cast<int>(buffer.size()), 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
            if (n < 0) {
                const int error = WSAGetLastError();
                // Too large a datagram, or the ICMP report of a port nobody listens on: skip it.
                if (error == WSAEMSGSIZE || error == WSAECONNRESET)
                    continue;
                break;
            }
            const std::optional<Datagram> datagram = decodeDatagram(
                std::span<const uint8_t>(buffer.data(), static_cast<size_t>(n)));
            const EnumReply* reply = datagram ? std::get_if<EnumReply>(&*datagram) : nullptr;
            if (!reply || reply->queryId != query.queryId || fromSize < static_cast<int>(sizeof from))
                continue;
            if (r.application != Guid{} && reply->application != r.application)
                continue;
            // One report per session, whichever address and network its replies come over.
            if (!sightings.firstSighting(reply->instance))
                continue;
            const Endpoint sender = fromSockaddr(from);
            // The device is this computer's address on the way to the host.
            Endpoint device = bound;
            // Bound to address 0, the socket listens on every interface, so the address is worked
            // out per sender; the port stays the bound one.
            if (device.ip == 0)
                device.ip = localIpToward(sender);
            const auto rtt = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastQuery);
            if (owner.onReply(*this, *reply, sender, device, static_cast<DWORD>(rtt.count())) != S_OK) {
                result = DPNERR_USERCANCEL;
                ended = true;
                break;
            }
        }
        if (ended)
            break;
    }
    WSACloseEvent(readable);
    return result;
}

} // namespace Tk3D::Net
