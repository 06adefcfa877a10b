// One session search (EnumHosts): sends the query to each target a number of times, collects
// the replies on its own thread and reports each session once per search.
#pragma once

#include "platform/dplay8/Socket_win.h"

#include <dplay8.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/dplay8/ThreadGroup.h"
#include "platform/dplay8/Wire.h"

namespace Tk3D::Net {

// Without counts of its own, a search sends its query three times half a second apart and waits
// one and a half seconds for late replies: a round of two and a half seconds.
inline constexpr DWORD kDefaultEnumCount = 3;
inline constexpr DWORD kDefaultEnumInterval = 500;
inline constexpr DWORD kDefaultEnumTimeout = 1500;
inline constexpr size_t kMaxEnumUserData = 1000;

struct EnumerationRequest {
    DPNHANDLE handle = 0;
    void* userContext = nullptr;
    Guid application{};
    std::vector<uint8_t> userData;
    std::vector<Endpoint> targets;
    uint32_t localIp = 0;
    DWORD count = kDefaultEnumCount; // INFINITE: until cancelled
    DWORD interval = kDefaultEnumInterval;
    DWORD timeout = kDefaultEnumTimeout; // after the last query; INFINITE: until cancelled
};

class CEnumeration : public std::enable_shared_from_this<CEnumeration> {
public:
    class Owner {
    public:
        // A session answered. Any result but S_OK ends the search.
        virtual HRESULT onReply(CEnumeration& search, const EnumReply& reply, Endpoint from, Endpoint device,
                                DWORD roundTripMs) = 0;
        // The search ended: S_OK when its time ran out, DPNERR_USERCANCEL when it was stopped.
        virtual void onFinished(CEnumeration& search, HRESULT result) = 0;

    protected:
        ~Owner() = default;
    };

    explicit CEnumeration(EnumerationRequest request) : m_request(std::move(request)) {}
    const EnumerationRequest& request() const { return m_request; }

    // Runs the search on a thread of `threads`; the thread keeps the object alive.
    bool start(Owner& owner, CThreadGroup& threads);
    void stop() { m_stop.set(); }
    // Whoever claims the search first reports its end.
    bool claimEnd() { return !m_ended.exchange(true); }

private:
    HRESULT run(Owner& owner);

    const EnumerationRequest m_request;
    CEvent m_stop{true};
    std::atomic<bool> m_ended{false};
};

} // namespace Tk3D::Net
