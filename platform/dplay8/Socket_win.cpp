/*
 * Wraps Winsock calls so that a failure comes back as a value: an invalid CSocket, an empty
 * Endpoint or the address 0. A CWinsockUse that is ok must be alive while the socket functions are
 * in use. Endpoints pass through toSockaddr and fromSockaddr on their way to and from Winsock, and
 * the time helpers give wait lengths and log texts.
 */
#include "platform/dplay8/Socket_win.h"

namespace Tk3D::Net {

CWinsockUse::CWinsockUse()
{
    WSADATA data;
    m_ok = WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

CWinsockUse::~CWinsockUse()
{
    // Only a WSAStartup that succeeded is paired with a WSACleanup.
    if (m_ok)
        WSACleanup();
}

void CSocket::close()
{
    if (m_s != INVALID_SOCKET) {
        closesocket(m_s);
        // Resetting the handle makes a second close do nothing, so the destructor may follow an
        // explicit close.
        m_s = INVALID_SOCKET;
    }
}

std::string receiveEndedText(int error)
{
    return error == 0 ? "closed by the peer without a goodbye"
                      : "connection error " + std::to_string(error) + " while receiving";
}

DWORD waitMillisecondsUntil(std::chrono::steady_clock::time_point when, std::chrono::steady_clock::time_point now)
{
    if (when <= now)
        return 0;
    // The cast cuts off fractions, so 1 is added to keep the wait from ending early: 2.3 ms gives
    // 3.
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(when - now).count() + 1);
}

std::chrono::milliseconds steadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

std::chrono::milliseconds untilSecondEnded(std::chrono::milliseconds now)
{
    // The extra 20 ms land clearly inside the next second: 12345 gives 1000 - 345 + 20 = 675,
    // which leads to 13020.
    return std::chrono::milliseconds(1000 - now.count() % 1000 + 20);
}

std::string secondsText(std::chrono::milliseconds ms)
{
    // Rounds to the nearest tenth: 1450 ms gives 15 tenths, \"1.5 s\", and 4980 ms gives 50, \"5
    // s\".
    const long long tenths = (ms.count() + 50) / 100;
    return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "") + " s";
}

sockaddr_in toSockaddr(Endpoint e)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // The address is kept in network byte order and goes in as it is; only the port is swapped.
    a.sin_addr.s_addr = e.ip;
    a.sin_port = htons(e.port);
    return a;
}

Endpoint fromSockaddr(const sockaddr_in& a)
{
    return Endpoint{a.sin_addr.s_addr, ntohs(a.sin_port)};
}

std::wstring ipText(uint32_t ip)
{
    const std::string text = ipDottedText(ip);
    return std::wstring(text.begin(), text.end());
}

CSocket openBound(int type, Endpoint local)
{
    CSocket s(socket(AF_INET, type, type == SOCK_STREAM ? IPPROTO_TCP : IPPROTO_UDP));
    if (!s.valid())
        return s;
    // No other socket may take over the port while we hold it.
    BOOL exclusive = TRUE;
    setsockopt(s.get(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
    const sockaddr_in a = toSockaddr(local);
    u_long nonBlocking = 1;
    // The exclusive option has to be set before this bind to count. On failure the local `s`
    // closes the socket as it goes out of scope.
    if (bind(s.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
        ioctlsocket(s.get(), FIONBIO, &nonBlocking) != 0)
        return CSocket();
    return s;
}

Endpoint localEndpoint(SOCKET s)
{
    sockaddr_in a{};
    int size = sizeof a;
    if (getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) != 0)
        return Endpoint{};
    return fromSockaddr(a);
}

uint32_t localIpToward(Endpoint remote)
{
    // Connecting a datagram socket sends nothing: it only chooses the route and its source address
    // (a port of 0 may be refused, so `remote` names one).
    CSocket s(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    if (!s.valid())
        return 0;
    const sockaddr_in to = toSockaddr(remote);
    if (connect(s.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0)
        return 0;
    return localEndpoint(s.get()).ip;
}

} // namespace Tk3D::Net
