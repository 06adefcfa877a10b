#include "platform/dplay8/PeerLog_win.h"

#include <chrono>
#include <mutex>

#include "engine/app/ErrorLog_win.h"
#include "engine/core/RateLimit.h"
#include "platform/dplay8/Socket_win.h"

namespace Tk3D::Net {

namespace {

// The log's kind column for the peer layer's lines.
constexpr const char* kPeerLogKind = "DirectPlay8";

} // namespace

void logPeerLine(const std::string& text)
{
    static std::mutex mutex;
    static CPerSecondLimit limit(kMaxPeerLogLinesPerSecond);
    const auto second = uint64_t(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
    std::lock_guard lock(mutex);
    const CPerSecondLimit::Verdict v = limit.admit(second);
    if (v.refusedBefore > 0)
        appendErrorLogLine(kPeerLogKind, std::to_string(v.refusedBefore) + " more lines of peers not listed");
    if (v.allowed)
        appendErrorLogLine(kPeerLogKind, text);
}

std::string endpointText(Endpoint e)
{
    const std::wstring ip = ipText(e.ip); // digits and dots only
    return std::string(ip.begin(), ip.end()) + ":" + std::to_string(e.port);
}

} // namespace Tk3D::Net
