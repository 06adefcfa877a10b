#include "platform/dplay8/PeerLog_win.h"

#include <windows.h>

#include <chrono>
#include <mutex>

#include "engine/app/ErrorLog_win.h"
#include "engine/core/RateLimit.h"
#include "platform/dplay8/Address_win.h"
#include "platform/dplay8/PeerLineTally.h"
#include "platform/dplay8/Socket_win.h"

namespace Tk3D::Net {

namespace {

// The log's kind column for the peer layer's lines.
constexpr const char* kPeerLogKind = "DirectPlay8";

using std::chrono::milliseconds;

struct PeerLog {
    std::mutex mutex;
    CPerSecondLimit limit{kMaxPeerLogLinesPerSecond};
    CPeerLineTally leftOut; // the lines refused and not yet summed up
    // Fires after a second with refused lines has ended, to sum them up then.
    PTP_TIMER secondEnded = nullptr;
};

// Never destroyed: the timer may fire while the process exits.
PeerLog& peerLog()
{
    static PeerLog* log = new PeerLog;
    return *log;
}

// The lines refused in seconds that have ended (`refused` of them), summed up.
void writeRefused(PeerLog& log, uint64_t refused)
{
    if (refused > 0)
        appendErrorLogLine(kPeerLogKind, log.leftOut.take());
}

// Sets the timer to fire just after the current second has ended.
void armSecondEnded(PeerLog& log)
{
    const milliseconds due = untilSecondEnded(steadyMilliseconds());
    // A relative due time, in negative 100-nanosecond units.
    const LONGLONG relative = -due.count() * 10000;
    FILETIME at;
    at.dwLowDateTime = DWORD(uint64_t(relative) & 0xFFFFFFFFu);
    at.dwHighDateTime = DWORD(uint64_t(relative) >> 32);
    SetThreadpoolTimer(log.secondEnded, &at, 0, 0);
}

VOID CALLBACK onSecondEnded(PTP_CALLBACK_INSTANCE, PVOID, PTP_TIMER)
{
    PeerLog& log = peerLog();
    std::lock_guard lock(log.mutex);
    const uint64_t second = uint64_t(steadyMilliseconds().count() / 1000);
    if (log.limit.counts(second))
        armSecondEnded(log); // early: the second has not ended yet
    else
        writeRefused(log, log.limit.takeRefusedBefore(second));
}

} // namespace

void logPeerLine(uint32_t peerIp, const std::string& text)
{
    PeerLog& log = peerLog();
    const uint64_t second = uint64_t(steadyMilliseconds().count() / 1000);
    std::lock_guard lock(log.mutex);
    const CPerSecondLimit::Verdict v = log.limit.admit(second);
    writeRefused(log, v.refusedBefore);
    if (v.allowed)
        appendErrorLogLine(kPeerLogKind, text);
    else
        log.leftOut.add(peerIp);
    if (v.firstRefusal) {
        // The summary goes in when this second ends, even when no further line comes; without a
        // timer it goes in before the next line.
        if (!log.secondEnded)
            log.secondEnded = CreateThreadpoolTimer(onSecondEnded, nullptr, nullptr);
        if (log.secondEnded)
            armSecondEnded(log);
    }
}

uint64_t peerLinesLeftOut()
{
    PeerLog& log = peerLog();
    std::lock_guard lock(log.mutex);
    return log.leftOut.total();
}

namespace {

// "host:port"; a character of the host name outside printable ASCII becomes '?'.
std::string hostPortText(const std::wstring& host, uint16_t port)
{
    std::string text;
    for (const wchar_t c : host)
        text += c > L' ' && c < 0x7F ? char(c) : '?';
    return text + ":" + std::to_string(port);
}

} // namespace

std::string endpointText(Endpoint e)
{
    return hostPortText(ipText(e.ip), e.port);
}

std::string addressText(IDirectPlay8Address* address)
{
    TcpAddress tcp;
    if (!address || FAILED(readTcpAddress(address, DPNERR_INVALIDADDRESSFORMAT, tcp)) || !tcp.hasHost || !tcp.hasPort)
        return {};
    return hostPortText(tcp.host, tcp.port);
}

} // namespace Tk3D::Net
