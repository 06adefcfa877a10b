/*
 * Carries accepted connections from their first bytes to a place with the owner or a refusal. A
 * new socket is admitted, if need be at the cost of another, and its bytes feed a hello reader; a
 * whole hello goes into the join line and is handed to the owner's callback when its turn comes.
 * serve is the repeated round that reads, expires and offers, and returns the latest time for the
 * next one. m_waiting and m_line hold the same tickets, so what leaves one must leave the other.
 * No lock is taken here, so calls must not overlap.
 */
#include "platform/dplay8/Greeter_win.h"

#include <dplay8.h>

#include <algorithm>

#include "platform/dplay8/HostLimits.h"
#include "platform/dplay8/PeerLog_win.h"

namespace Tk3D::Net {

namespace {

// The join line counts time in these milliseconds, and serve turns its answer back into a time
// point, so both directions must use this clock's epoch.
uint64_t millisecondsOf(Clock::time_point t)
{
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count());
}

// Why a whole hello found no place in the join line, in words.
std::string noPlaceText(const CJoinLine::Arrival& a)
{
    if (a.refusal == CJoinLine::Refusal::AddressFull)
        return std::to_string(kLinePlacesPerAddress) + " hellos from its address wait for a join";
    if (a.line == CJoinLine::Line::Newcomers)
        return std::to_string(kNewcomerLinePlaces) + " hellos of addresses new to this session wait for a join";
    return std::to_string(kReturningLinePlaces) + " hellos of addresses heard from before wait for a join";
}

// The joiner reads that the host refused it (its Connect fails with `result`), and the host closes.
void refuseAtHello(CSocket& socket, Endpoint remote, const std::string& why, HRESULT result)
{
    logPeerLine(remote.ip, "Connection from " + endpointText(remote) + " refused at its hello: " + why);
    const std::vector<uint8_t> refusal = encodeFrame(RefuseFrame{static_cast<uint32_t>(result)});
    // A few bytes on a connection that has sent nothing back: they fit its empty send buffer.
    ::send(socket.get(), reinterpret_cast<const char*>(refusal.data()), int(refusal.size()), 0);
    // Ending the sending side after the frame lets the joiner read the refusal first and then the
    // end of the stream.
    shutdown(socket.get(), SD_SEND);
    socket.close();
}

} // namespace

void CGreeter::logEnded(const Greeted& g, const std::string& why)
{
    logPeerLine(g.remote.ip, "Connection from " + endpointText(g.remote) + " ended: " + why);
}

void CGreeter::add(CSocket socket, Endpoint remote, Clock::time_point now)
{
    // Heard from, whatever becomes of it.
    const CJoinLine::Line line = m_line.knock(remote.ip);
    std::vector<uint32_t> ips;
    ips.reserve(m_reading.size());
    // The addresses are copied in the order of m_reading, oldest first, so the index in
    // admission.evict also names the entry to erase below.
    for (const Greeted& g : m_reading)
        ips.push_back(g.remote.ip);
    const JoiningAdmission admission = admitGreeting(ips, remote.ip);
    if (!admission.accept) {
        const bool addressFull = size_t(std::count(ips.begin(), ips.end(), remote.ip)) >= kMaxGreetingPerAddress;
        logPeerLine(remote.ip, "Connection from " + endpointText(remote) +
                    " turned away: " + std::to_string(addressFull ? kMaxGreetingPerAddress : ips.size()) +
                    " connections" + (addressFull ? " from its address" : "") + " are still joining");
        return;
    }
    if (admission.evict) {
        const auto evicted = m_reading.begin() + std::ptrdiff_t(*admission.evict);
        logEnded(*evicted, "its place went to a connection from another address (" +
                               std::to_string(kMaxGreetingConnections) + " connections were still joining)");
        m_reading.erase(evicted);
    }
    // An accepted socket inherits the listener's event selection: this one tells of bytes and the end.
    WSAEventSelect(socket.get(), m_event, FD_READ | FD_CLOSE);
    // This one deadline covers both reading the hello and waiting in the line; lineUp moves it
    // along unchanged.
    m_reading.push_back(Greeted{std::move(socket), remote, now + kHelloTimeout, {}, line});
    // False means the entry is finished and perhaps already moved from by lineUp, so it must not
    // stay in m_reading.
    if (!read(m_reading.back(), now))
        m_reading.pop_back();
}

bool CGreeter::read(Greeted& g, Clock::time_point now)
{
    while (g.reader.status() == CHelloReader::Status::NeedMore) {
        // Asking for no more than the reader wants leaves the bytes after the hello in the socket
        // for the connection that takes it over.
        const size_t wanted = std::min(g.reader.wanted(), m_buffer.size());
        const int n = recv(g.socket.get(), reinterpret_cast<char*>(m_buffer.data()), int(wanted), 0);
        if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK)
            return true;
        if (n <= 0) {
            logEnded(g, receiveEndedText(n == 0 ? 0 : WSAGetLastError()));
            return false;
        }
        if (g.reader.add(std::span<const uint8_t>(m_buffer.data(), size_t(n))) == CHelloReader::Status::Refused) {
            logEnded(g, g.reader.refusal());
            return false;
        }
    }
    lineUp(std::move(g), now);
    return false;
}

void CGreeter::lineUp(Greeted g, Clock::time_point now)
{
    // Nothing more is read here: the connection that takes it over reads what follows.
    WSAEventSelect(g.socket.get(), nullptr, 0);
    if (const std::optional<std::string> why = m_refuses(g.remote.ip)) {
        refuseAtHello(g.socket, g.remote, *why, kRefusedAddressResult);
        return;
    }
    const CJoinLine::Arrival arrival = m_line.arrive(g.remote.ip, g.line, millisecondsOf(now));
    if (arrival.refusal != CJoinLine::Refusal::None) {
        refuseAtHello(g.socket, g.remote, noPlaceText(arrival), DPNERR_HOSTREJECTEDCONNECTION);
        return;
    }
    if (const auto displaced = m_waiting.find(arrival.displaced); displaced != m_waiting.end()) {
        Greeted& d = displaced->second;
        // The arrival made up here only selects noPlaceText's wording for the line of addresses
        // heard from before.
        refuseAtHello(d.socket, d.remote,
                      "its place in the line went to a hello from an address with none waiting (" +
                          noPlaceText(CJoinLine::Arrival{CJoinLine::Refusal::LineFull, CJoinLine::Line::Returning}) + ")",
                      DPNERR_HOSTREJECTEDCONNECTION);
        m_waiting.erase(displaced);
    }
    m_waiting.emplace(arrival.ticket, std::move(g));
    offer(now);
}

void CGreeter::offer(Clock::time_point now)
{
    m_noRoom = false;
    const uint64_t ms = millisecondsOf(now);
    for (;;) {
        const std::vector<uint64_t> turns = m_line.offers(ms);
        // It is nobody's turn: m_noRoom stays false, so serve may wake at the line's next offer
        // time.
        if (turns.empty())
            return;
        bool taken = false;
        for (const uint64_t ticket : turns) {
            const auto it = m_waiting.find(ticket);
            if (it == m_waiting.end()) {
                // A ticket without a connection is dropped from the line, or it could be offered
                // again and again.
                m_line.leave(ticket);
                continue;
            }
            Greeted& g = it->second;
            // The host may have put its address out while it waited.
            if (const std::optional<std::string> why = m_refuses(g.remote.ip)) {
                refuseAtHello(g.socket, g.remote, *why, kRefusedAddressResult);
                m_line.leave(ticket);
                m_waiting.erase(it);
                continue;
            }
            CConnection::Inbound hello{g.reader.frame(), g.reader.decoded()};
            // On true the socket has been moved out, so the entry goes. On false the entry must
            // still be whole, for it keeps its ticket and is offered again later; meanwhile the
            // next ticket in turn gets its chance.
            if (m_take(g.socket, g.remote, hello)) {
                m_line.taken(ticket, ms);
                m_waiting.erase(it);
                taken = true;
                // Taking one changes the line, so the rest of turns is out of date and the line is
                // asked anew.
                break;
            }
        }
        if (!taken) {
            m_noRoom = true;
            return;
        }
    }
}

Clock::time_point CGreeter::serve(Clock::time_point now)
{
    // Which sockets have something, in one call; without an answer each is tried.
    std::vector<WSAPOLLFD> polled(m_reading.size());
    for (size_t i = 0; i < m_reading.size(); ++i) {
        polled[i].fd = m_reading[i].socket.get();
        polled[i].events = POLLRDNORM;
    }
    // WSAPoll fails on an empty set, so it is not called then. If it fails otherwise, each socket
    // is read; one with nothing waiting reports WSAEWOULDBLOCK and is kept.
    const bool known = !polled.empty() && WSAPoll(polled.data(), ULONG(polled.size()), 0) != SOCKET_ERROR;
    Clock::time_point next = now + std::chrono::hours(1);
    // Survivors move to a second vector instead of being erased around, so index i names the same
    // connection in m_reading and polled throughout the loop.
    std::vector<Greeted> kept;
    kept.reserve(m_reading.size());
    for (size_t i = 0; i < m_reading.size(); ++i) {
        Greeted& g = m_reading[i];
        if ((!known || polled[i].revents != 0) && !read(g, now))
            continue;
        // Checked after the read, so a hello completed by bytes already here still goes to lineUp
        // even when its time is up.
        if (now >= g.deadline) {
            logEnded(g, "no hello within " + secondsText(kHelloTimeout));
            continue;
        }
        next = std::min(next, g.deadline);
        kept.push_back(std::move(g));
    }
    m_reading = std::move(kept);

    // Expired hellos leave both the map and the line before the offer below, which therefore
    // cannot give them a place.
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        if (now < it->second.deadline) {
            ++it;
            continue;
        }
        logPeerLine(it->second.remote.ip, "Connection from " + endpointText(it->second.remote) + " turned away: no join for it within " +
                    secondsText(kHelloTimeout) + " (at most " + std::to_string(kMaxJoiningConnections) +
                    " joining at once and " + std::to_string(kMaxJoinsPerSecond) + " a second)");
        m_line.leave(it->first);
        it = m_waiting.erase(it);
    }
    offer(now);
    for (const auto& [ticket, g] : m_waiting)
        next = std::min(next, g.deadline);
    // The next join earned, unless the hellos wait for a place to be freed (the listener is told).
    if (!m_noRoom)
        if (const std::optional<uint64_t> at = m_line.nextOfferAt(millisecondsOf(now)))
            next = std::min(next, Clock::time_point(std::chrono::milliseconds(*at)));
    return next;
}

} // namespace Tk3D::Net
