// Test support shared by the peer test program and its partner process: a peer whose handler
// records every notification and plays a part (refusing, echoing, holding or keeping buffers),
// test payloads with a stream and a sequence number, and the line protocol with which the test
// program drives the partner over a control socket on 127.0.0.1.
#pragma once

#include "platform/dplay8/Socket_win.h"

#include <dplay8.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/ComPtr.h"
#include "tests/support/Eventually.h"

namespace Tk3D::Net::Testing {

using std::chrono::milliseconds;

// Test payloads: uint32 stream, uint32 sequence number, filler up to the size.
enum Stream : uint32_t {
    kPlainStream = 1,
    kEchoStream = 2, // a peer with echo on sends these back to everyone else
    // Sent after others on the same connection: once it has arrived, those before it have
    // arrived or never will.
    kMarkerStream = 3,
};
std::vector<uint8_t> makePayload(uint32_t stream, uint32_t sequence, size_t size = 8);
bool readPayload(const BYTE* data, DWORD size, uint32_t& stream, uint32_t& sequence);

struct Event {
    DWORD id = 0;
    DPNID player = 0;
    uintptr_t context = 0;
    HRESULT result = S_OK;
    DWORD reason = 0;
    DPNHANDLE handle = 0;
};

// A session that answered a search.
struct Found {
    GUID instance{};
    GUID application{};
    std::wstring name;
    std::vector<uint8_t> reserved;
    DWORD maxPlayers = 0;
    DWORD currentPlayers = 0;
    DPNHANDLE search = 0;
    ComPtr<IDirectPlay8Address> sender;
    ComPtr<IDirectPlay8Address> device;
};

// What arrived of one stream of test payloads from one sender.
struct StreamStats {
    uint32_t count = 0;
    uint32_t last = 0;      // highest sequence number seen
    uint32_t gaps = 0;      // numbers skipped (dropped messages)
    uint32_t backwards = 0; // numbers at or below one seen before: out of order or twice
};

struct PeerInfoSeen {
    DWORD playerFlags = 0;
    std::wstring name;
    std::vector<uint8_t> data;
    std::string address; // GetPeerAddress as the log names it; "" when it answered none
};

class CProbe {
public:
    // A peer of this layer, initialized with the probe's handler.
    CProbe();
    ~CProbe();
    CProbe(const CProbe&) = delete;
    CProbe& operator=(const CProbe&) = delete;

    IDirectPlay8Peer* peer() const { return m_peer.get(); }

    HRESULT host(const GUID& application, const std::wstring& name, DWORD maxPlayers,
                 const std::vector<uint8_t>& reserved, uintptr_t playerContext, IDirectPlay8Address* device = nullptr);
    // Hosts on a free port of every interface (not the session ports, which other runs may hold);
    // its port, 0 when none could be had.
    uint16_t hostOnFreePort(const GUID& application, const std::wstring& name, DWORD maxPlayers,
                            const std::vector<uint8_t>& reserved, uintptr_t playerContext);
    HRESULT setInfo(const std::vector<uint8_t>& data);
    // An asynchronous search; returns its handle.
    DPNHANDLE search(const GUID& application, IDirectPlay8Address* host = nullptr, DWORD count = 0, DWORD interval = 0,
                     DWORD timeout = 0);
    // An asynchronous connection to a session found; waits for its end and returns its result.
    HRESULT connect(const GUID& application, const Found& session, uintptr_t playerContext,
                    milliseconds wait = Tk3D::Testing::kHungWaitLimit);
    HRESULT send(DPNID target, uint32_t stream, uint32_t sequence, DWORD flags, DWORD timeout = 0, size_t size = 8);
    HRESULT close(DWORD flags = 0);

    // Parts the handler plays.
    std::atomic<bool> refuseQueries{false};
    std::atomic<bool> refuseConnections{false};
    std::atomic<bool> echo{false};
    std::atomic<int> keepBuffers{0};    // the next receives return DPNSUCCESS_PENDING
    std::atomic<int> receiveDelayMs{0}; // every receive waits this long
    void hold(bool on);                 // receives wait while held

    // What happened.
    std::vector<Event> events() const;
    bool waitFor(const std::function<bool(const std::vector<Event>&)>& done, milliseconds timeout) const;
    bool waitForEvent(DWORD id, milliseconds timeout) const;
    std::vector<Found> found() const;
    StreamStats stats(uint32_t stream) const; // all senders together
    std::map<DPNID, PeerInfoSeen> infoSeen() const;
    size_t notifications() const { return m_notifications; }

    struct Kept {
        DPNHANDLE handle;
        const BYTE* data;
        std::vector<uint8_t> copy; // what the buffer held when it arrived
    };
    std::vector<Kept> kept() const;

    // While set, the next receive signals `entered`, waits while held like every receive, and
    // sets `left` just before it returns.
    struct Blocker {
        std::atomic<bool> armed{false};
        std::atomic<bool> entered{false};
        std::atomic<bool> left{false};
    } blocker;

private:
    static HRESULT WINAPI handler(void* context, DWORD id, void* message);
    HRESULT handle(DWORD id, void* message);
    void record(const Event& e);

    ComPtr<IDirectPlay8Peer> m_peer;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<Event> m_events;
    std::vector<Found> m_found;
    std::map<uintptr_t, DPNHANDLE> m_searchTokens;
    std::map<uint32_t, std::map<DPNID, StreamStats>> m_stats;
    std::map<DPNID, PeerInfoSeen> m_info;
    std::vector<Kept> m_kept;
    bool m_held = false;
    std::atomic<size_t> m_notifications{0};
    std::atomic<uintptr_t> m_nextJoinerContext{0x5000};
};

// A port of this computer free for TCP and UDP alike when asked (another program may take it
// before it is bound); 0 when none was found.
uint16_t freePortForTcpAndUdp();

// A search of one host (`host`: its address, with or without a port) that must find a session:
// the first one found, or the one of `instance` when it is given.
bool findSession(CProbe& probe, const GUID& application, IDirectPlay8Address* host, Found& found,
                 const GUID* instance = nullptr);

// The standard error stream (the program's error log) sent to a file of the test's own, named
// after the running test, for as long as it lives.
class CErrorLogFile {
public:
    CErrorLogFile();
    ~CErrorLogFile();
    // Every line written so far.
    std::vector<std::string> lines() const;
    // The first line holding both texts, or "".
    std::string lineWith(const std::string& a, const std::string& b = "") const;
    // Waits until such a line is written (the peer layer writes it once a connection has ended).
    std::string waitForLine(const std::string& a, const std::string& b = "",
                            milliseconds timeout = milliseconds(5000)) const;

private:
    std::string m_path;
};

// The partner's control line protocol: one command line, one answer line ("ok ..." or "error ...").
bool sendLine(SOCKET s, const std::string& line);
bool readLine(SOCKET s, std::string& line);

std::string hex(const void* data, size_t size);
std::vector<uint8_t> unhex(const std::string& text);
std::string guidHex(const GUID& g);
// A fresh identifier: no other run's sessions answer to it.
GUID newGuid();
GUID guidFromHex(const std::string& text);

} // namespace Tk3D::Net::Testing
