// Small Winsock helpers of the peer layer: owned sockets and events, and IPv4 endpoints in
// Winsock's forms.
#pragma once

#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/dplay8/Endpoint.h"

namespace Tk3D::Net {

// One WSAStartup for the lifetime of the object.
class CWinsockUse {
public:
    CWinsockUse();
    ~CWinsockUse();
    CWinsockUse(const CWinsockUse&) = delete;
    CWinsockUse& operator=(const CWinsockUse&) = delete;
    bool ok() const { return m_ok; }

private:
    bool m_ok = false;
};

class CSocket {
public:
    CSocket() = default;
    explicit CSocket(SOCKET s) : m_s(s) {}
    CSocket(CSocket&& o) noexcept : m_s(std::exchange(o.m_s, INVALID_SOCKET)) {}
    CSocket& operator=(CSocket&& o) noexcept
    {
        if (this != &o) {
            close();
            m_s = std::exchange(o.m_s, INVALID_SOCKET);
        }
        return *this;
    }
    ~CSocket() { close(); }

    SOCKET get() const { return m_s; }
    bool valid() const { return m_s != INVALID_SOCKET; }
    void close();

private:
    SOCKET m_s = INVALID_SOCKET;
};

// A Win32 event handle, closed with the object.
class CEvent {
public:
    explicit CEvent(bool manualReset) : m_h(CreateEventW(nullptr, manualReset, FALSE, nullptr)) {}
    ~CEvent()
    {
        if (m_h)
            CloseHandle(m_h);
    }
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    HANDLE get() const { return m_h; }
    void set() { SetEvent(m_h); }

private:
    HANDLE m_h;
};

inline uint32_t loopbackIp()
{
    return htonl(INADDR_LOOPBACK);
}
sockaddr_in toSockaddr(Endpoint e);
Endpoint fromSockaddr(const sockaddr_in& a);
// "a.b.c.d"
std::wstring ipText(uint32_t ip);

// A non-blocking socket of the given type (SOCK_STREAM or SOCK_DGRAM) bound to `local`
// (port 0: any free port); an invalid socket on failure.
CSocket openBound(int type, Endpoint local);
// Why receiving on a connection ended, in words (for the log); `error` 0: the peer closed it.
std::string receiveEndedText(int error);
// How long to wait from `now` until `when`, in whole milliseconds for a wait call (0: it has come).
DWORD waitMillisecondsUntil(std::chrono::steady_clock::time_point when, std::chrono::steady_clock::time_point now);
// The steady clock's time in milliseconds; the peer layer's limits count its whole seconds.
std::chrono::milliseconds steadyMilliseconds();
// From `now` (steadyMilliseconds) to just after the second it lies in has ended.
std::chrono::milliseconds untilSecondEnded(std::chrono::milliseconds now);
// A time in seconds with at most one decimal, for the log: "5 s", "1.5 s".
std::string secondsText(std::chrono::milliseconds ms);

// The local endpoint a socket is bound to.
Endpoint localEndpoint(SOCKET s);
// The address of this computer's interface that sends to `remote` (the route's source address);
// 0 when there is no route.
uint32_t localIpToward(Endpoint remote);

} // namespace Tk3D::Net
