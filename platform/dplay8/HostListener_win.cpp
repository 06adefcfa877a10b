#include "platform/dplay8/HostListener_win.h"

namespace Tk3D::Net {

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
    return threads.start([this, &owner] { serve(owner); });
}

void CHostListener::serve(Owner& owner)
{
    WSAEVENT acceptEvent = WSACreateEvent();
    WSAEVENT searchEvent = WSACreateEvent();
    if (WSAEventSelect(m_listen.get(), acceptEvent, FD_ACCEPT) == 0 &&
        WSAEventSelect(m_search.get(), searchEvent, FD_READ) == 0) {
        // Whatever arrived before the events were chosen is served first.
        acceptAll(owner);
        answerAll(owner);
        const HANDLE handles[3] = {m_stop.get(), acceptEvent, searchEvent};
        for (;;) {
            const DWORD which = WaitForMultipleObjects(3, handles, FALSE, INFINITE);
            if (which == WAIT_OBJECT_0 || which == WAIT_FAILED)
                break;
            WSANETWORKEVENTS events{};
            WSAEnumNetworkEvents(m_listen.get(), acceptEvent, &events);
            WSAEnumNetworkEvents(m_search.get(), searchEvent, &events);
            acceptAll(owner);
            answerAll(owner);
        }
    }
    m_listen.close();
    m_search.close();
    WSACloseEvent(acceptEvent);
    WSACloseEvent(searchEvent);
}

void CHostListener::acceptAll(Owner& owner)
{
    for (;;) {
        CSocket s(::accept(m_listen.get(), nullptr, nullptr));
        if (!s.valid())
            return;
        // An accepted socket inherits the listener's event selection; the connection chooses its own.
        WSAEventSelect(s.get(), nullptr, 0);
        u_long nonBlocking = 1;
        ioctlsocket(s.get(), FIONBIO, &nonBlocking);
        owner.onAccepted(std::move(s));
    }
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

void CHostListener::answerAll(Owner& owner)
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
        // The reply goes straight back to the asker, over the interface its route takes; the
        // device is this computer's address on that route.
        Endpoint device = m_endpoint;
        if (device.ip == 0)
            device.ip = deviceIpToward(from.sin_addr.s_addr);
        const std::optional<std::vector<uint8_t>> reply = owner.onQuery(*query, fromSockaddr(from), device);
        if (reply)
            sendto(m_search.get(), reinterpret_cast<const char*>(reply->data()), static_cast<int>(reply->size()), 0,
                   reinterpret_cast<const sockaddr*>(&from), sizeof from);
    }
}

} // namespace Tk3D::Net
