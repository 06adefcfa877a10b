#include "platform/dplay8/Greeter_win.h"

#include <algorithm>

#include "platform/dplay8/HostLimits.h"
#include "platform/dplay8/PeerLog_win.h"

namespace Tk3D::Net {

void CGreeter::logEnded(const Waiting& w, const std::string& why)
{
    logPeerLine("Connection from " + endpointText(w.remote) + " ended: " + why);
}

void CGreeter::add(CSocket socket, Endpoint remote, Clock::time_point now)
{
    std::vector<uint32_t> ips;
    ips.reserve(m_waiting.size());
    for (const Waiting& w : m_waiting)
        ips.push_back(w.remote.ip);
    const JoiningAdmission admission = admitGreeting(ips, remote.ip);
    if (!admission.accept) {
        const bool addressFull = size_t(std::count(ips.begin(), ips.end(), remote.ip)) >= kMaxGreetingPerAddress;
        logPeerLine("Connection from " + endpointText(remote) +
                    " turned away: " + std::to_string(addressFull ? kMaxGreetingPerAddress : ips.size()) +
                    " connections" + (addressFull ? " from its address" : "") + " are still joining");
        return;
    }
    if (admission.evict) {
        const auto evicted = m_waiting.begin() + std::ptrdiff_t(*admission.evict);
        logEnded(*evicted, "its place went to a connection from another address (" +
                               std::to_string(kMaxGreetingConnections) + " connections were still joining)");
        m_waiting.erase(evicted);
    }
    // An accepted socket inherits the listener's event selection: this one tells of bytes and the end.
    WSAEventSelect(socket.get(), m_event, FD_READ | FD_CLOSE);
    m_waiting.push_back(Waiting{std::move(socket), remote, now + kHelloTimeout, {}});
    if (!readAndOffer(m_waiting.back()))
        m_waiting.pop_back();
}

bool CGreeter::readAndOffer(Waiting& w)
{
    while (w.reader.status() == CHelloReader::Status::NeedMore) {
        const size_t wanted = std::min(w.reader.wanted(), m_buffer.size());
        const int n = recv(w.socket.get(), reinterpret_cast<char*>(m_buffer.data()), int(wanted), 0);
        if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK)
            return true;
        if (n <= 0) {
            logEnded(w, receiveEndedText(n == 0 ? 0 : WSAGetLastError()));
            return false;
        }
        if (w.reader.add(std::span<const uint8_t>(m_buffer.data(), size_t(n))) == CHelloReader::Status::Refused) {
            logEnded(w, w.reader.refusal());
            return false;
        }
    }
    // Nothing more is read here: the connection that takes it over reads what follows.
    WSAEventSelect(w.socket.get(), nullptr, 0);
    CConnection::Inbound hello{w.reader.frame(), w.reader.decoded()};
    return !m_take(w.socket, w.remote, hello);
}

Clock::time_point CGreeter::serve(Clock::time_point now)
{
    // Which sockets have something, in one call; without an answer each is tried.
    std::vector<WSAPOLLFD> polled(m_waiting.size());
    for (size_t i = 0; i < m_waiting.size(); ++i) {
        polled[i].fd = m_waiting[i].socket.get();
        polled[i].events = POLLRDNORM;
    }
    const bool known = !polled.empty() && WSAPoll(polled.data(), ULONG(polled.size()), 0) != SOCKET_ERROR;
    Clock::time_point next = now + std::chrono::hours(1);
    std::vector<Waiting> kept;
    kept.reserve(m_waiting.size());
    for (size_t i = 0; i < m_waiting.size(); ++i) {
        Waiting& w = m_waiting[i];
        // A whole hello that found no place is offered again.
        const bool offerAgain = w.reader.status() == CHelloReader::Status::Hello;
        if ((!known || polled[i].revents != 0 || offerAgain) && !readAndOffer(w))
            continue;
        if (now >= w.deadline) {
            if (w.reader.status() == CHelloReader::Status::Hello)
                logPeerLine("Connection from " + endpointText(w.remote) + " turned away: no join for it within " +
                            secondsText(kHelloTimeout) + " (at most " + std::to_string(kMaxJoiningConnections) +
                            " joining at once and " + std::to_string(kMaxJoinsPerSecond) + " a second)");
            else
                logEnded(w, "no hello within " + secondsText(kHelloTimeout));
            continue;
        }
        next = std::min(next, w.deadline);
        kept.push_back(std::move(w));
    }
    m_waiting = std::move(kept);
    return next;
}

} // namespace Tk3D::Net
