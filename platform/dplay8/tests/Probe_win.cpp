/*
 * Runs a DirectPlay peer and records what its callback is told, so that a test can start an
 * operation and then wait for its outcome. Notifications come in through handler and handle, which
 * store events, sessions, player information and stream counts under m_mutex and wake waiters
 * through m_changed; the test thread reads copies or blocks in waitFor. Searches and connections
 * carry a token in their user context, by which answers are matched to the call. Beside the probe
 * stand the payload format, the capture of standard error in a file, and the line and hex helpers
 * for the control socket.
 */
#include "platform/dplay8/tests/Probe_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/dplay8/Address_win.h"
#include "platform/dplay8/DirectPlay8_win.h"
#include "platform/dplay8/PeerLog_win.h"

namespace Tk3D::Net::Testing {

// A size below 8 is raised to 8, so the two numbers always fit. The filler depends on the sequence
// number: sequence 3 with size 10 gives bytes 8 and 9 the values 11 and 12, and sums above 255
// wrap.
std::vector<uint8_t> makePayload(uint32_t stream, uint32_t sequence, size_t size)
{
    std::vector<uint8_t> p(std::max<size_t>(size, 8), 0);
    std::memcpy(p.data(), &stream, 4);
    std::memcpy(p.data() + 4, &sequence, 4);
    for (size_t i = 8; i < p.size(); ++i)
        p[i] = static_cast<uint8_t>(sequence + i);
    return p;
}

// Leaves both outputs untouched when the data is too short, which handle relies on: its zeroes
// then match no stream. The filler is not checked.
bool readPayload(const BYTE* data, DWORD size, uint32_t& stream, uint32_t& sequence)
{
    if (size < 8)
        return false;
    std::memcpy(&stream, data, 4);
    std::memcpy(&sequence, data + 4, 4);
    return true;
}

// Sends 3 queries 100 ms apart and allows 500 ms for answers. It waits for the whole search to
// complete, not for the first answer, and looks through the sessions even if that wait runs out.
// Without a match `found` keeps its old value.
bool findSession(CProbe& probe, const GUID& application, IDirectPlay8Address* host, Found& found, const GUID* instance)
{
    const DPNHANDLE search = probe.search(application, host, 3, 100, 500);
    if (search == 0)
        return false;
    probe.waitFor(
        [&](const std::vector<Event>& events) {
            return std::any_of(events.begin(), events.end(), [&](const Event& e) {
                return e.id == DPN_MSGID_ASYNC_OP_COMPLETE && e.handle == search;
            });
        },
        milliseconds(5000));
    for (const Found& f : probe.found())
        if (f.search == search && (!instance || IsEqualGUID(f.instance, *instance))) {
            found = f;
            return true;
        }
    return false;
}

// Must be constructed while a test is running, since the file takes its name from the current
// test.
CErrorLogFile::CErrorLogFile()
{
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    // A parameterised test's name holds a slash, which no file name may.
    std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(test.begin(), test.end(), '/', '-');
    // GetTempPathA ends the folder with a backslash, so none is added here.
    m_path = std::string(folder) + "dplay8-hostile-" + test + ".txt";
    // The stream is opened for appending, so lines left by an earlier run would otherwise be found
    // as if this test had written them.
    std::remove(m_path.c_str());
    std::freopen(m_path.c_str(), "a", stderr);
}

CErrorLogFile::~CErrorLogFile()
{
    // Closes the log file, which stays on disk, and discards later error output; the stream's
    // earlier destination is not restored.
    std::freopen("NUL", "a", stderr);
}

std::vector<std::string> CErrorLogFile::lines() const
{
    // Text still in the stream's buffer would be missing from the file read below.
    std::fflush(stderr);
    std::ifstream in(m_path, std::ios::binary);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        // The file is read in binary, so the carriage return of a Windows line end is still there.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        out.push_back(line);
    }
    return out;
}

// Leaving `b` empty makes it match every line, so that `a` alone decides.
std::string CErrorLogFile::lineWith(const std::string& a, const std::string& b) const
{
    for (const std::string& line : lines())
        if (line.find(a) != std::string::npos && line.find(b) != std::string::npos)
            return line;
    return "";
}

// Reads the whole file again every 20 ms. It looks before it checks the time, so even a zero
// timeout finds a line already written.
std::string CErrorLogFile::waitForLine(const std::string& a, const std::string& b, milliseconds timeout) const
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    std::string line;
    while ((line = lineWith(a, b)).empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(milliseconds(20));
    return line;
}

// The peer gets `this` as its callback context, so the probe has to stay at one address for life.
// If no peer could be created, m_peer stays empty and the methods that use it must not be called.
CProbe::CProbe()
{
    createDirectPlay8Peer(IID_IDirectPlay8Peer, reinterpret_cast<void**>(m_peer.put()));
    if (m_peer)
        m_peer->Initialize(this, &CProbe::handler, DPNINITIALIZE_HINT_LANSESSION);
}

// Close has to happen here: m_peer is declared before the mutex and the records, so it is released
// only after they are gone, and a callback arriving then would use destroyed members.
CProbe::~CProbe()
{
    hold(false);
    if (m_peer)
        m_peer->Close(0);
}

HRESULT CProbe::close(DWORD flags)
{
    // A receive waiting in the handler would otherwise sit out its hold, up to 20 seconds, while
    // the peer is closing.
    hold(false);
    return m_peer->Close(flags);
}

// Receives check m_held under the same mutex, so the change cannot slip in between their check and
// their sleep.
void CProbe::hold(bool on)
{
    {
        std::lock_guard lock(m_mutex);
        m_held = on;
    }
    m_changed.notify_all();
}

HRESULT WINAPI CProbe::handler(void* context, DWORD id, void* message)
{
    return static_cast<CProbe*>(context)->handle(id, message);
}

// Held receives and waitFor share m_changed, so all waiters are woken; waking just one might pick
// a thread whose condition this event does not meet. The mutex is not recursive: callers must have
// released it.
void CProbe::record(const Event& e)
{
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back(e);
    }
    m_changed.notify_all();
}

// Runs on DirectPlay's threads, possibly several at once. Each case stores its details first and
// records the event last, so a test that has waited for an event also finds the matching entry in
// found, stats or infoSeen. No call into m_peer is made with m_mutex held.
HRESULT CProbe::handle(DWORD id, void* message)
{
    // Counted on arrival, whereas the event is recorded near the end; a receive that is held is
    // therefore counted here but not yet in events().
    ++m_notifications;
    Event e;
    e.id = id;
    switch (id) {
    case DPN_MSGID_CREATE_PLAYER: {
        auto* m = static_cast<DPNMSG_CREATE_PLAYER*>(message);
        e.player = m->dpnidPlayer;
        e.context = reinterpret_cast<uintptr_t>(m->pvPlayerContext);
        // As a game does: the size first, then the information into a block of that size.
        DWORD size = 0;
        PeerInfoSeen seen;
        if (m_peer->GetPeerInfo(m->dpnidPlayer, nullptr, &size, 0) == DPNERR_BUFFERTOOSMALL) {
            std::vector<uint8_t> block(size, 0);
            auto* info = reinterpret_cast<DPN_PLAYER_INFO*>(block.data());
            info->dwSize = sizeof(DPN_PLAYER_INFO);
            if (SUCCEEDED(m_peer->GetPeerInfo(m->dpnidPlayer, info, &size, 0))) {
                seen.playerFlags = info->dwPlayerFlags;
                if (info->pwszName)
                    seen.name = info->pwszName;
                // The name and data pointers lead into `block`, so both are copied before it goes
                // out of scope.
                const auto* data = static_cast<const uint8_t*>(info->pvData);
                seen.data.assign(data, data + info->dwDataSize);
            }
        }
        ComPtr<IDirectPlay8Address> address;
        if (SUCCEEDED(m_peer->GetPeerAddress(m->dpnidPlayer, address.put(), 0)))
            seen.address = addressText(address.get());
        // The lock ends with this case's block, before record takes the same mutex below.
        std::lock_guard lock(m_mutex);
        m_info[m->dpnidPlayer] = seen;
        break;
    }
    case DPN_MSGID_DESTROY_PLAYER: {
        auto* m = static_cast<DPNMSG_DESTROY_PLAYER*>(message);
        e.player = m->dpnidPlayer;
        e.context = reinterpret_cast<uintptr_t>(m->pvPlayerContext);
        e.reason = m->dwReason;
        break;
    }
    // The return value is the answer to the searching peer: anything but S_OK keeps this session
    // from replying.
    case DPN_MSGID_ENUM_HOSTS_QUERY:
        e.result = refuseQueries ? E_ACCESSDENIED : S_OK;
        record(e);
        return e.result;
    case DPN_MSGID_INDICATE_CONNECT: {
        auto* m = static_cast<DPNMSG_INDICATE_CONNECT*>(message);
        e.result = refuseConnections ? E_ACCESSDENIED : S_OK;
        if (e.result == S_OK) {
            // An accepted joiner gets the next number, 0x5000, then 0x5001 and so on, which
            // DirectPlay hands back as the player context in later notifications about that
            // player. A refused one uses up no number.
            e.context = m_nextJoinerContext++;
            m->pvPlayerContext = reinterpret_cast<void*>(e.context);
        }
        record(e);
        return e.result;
    }
    case DPN_MSGID_ENUM_HOSTS_RESPONSE: {
        auto* m = static_cast<DPNMSG_ENUM_HOSTS_RESPONSE*>(message);
        const DPN_APPLICATION_DESC* d = m->pApplicationDescription;
        Found f;
        f.instance = d->guidInstance;
        f.application = d->guidApplication;
        f.name = d->pwszSessionName ? d->pwszSessionName : L"";
        const auto* reserved = static_cast<const uint8_t*>(d->pvApplicationReservedData);
        f.reserved.assign(reserved, reserved + d->dwApplicationReservedDataSize);
        f.maxPlayers = d->dwMaxPlayers;
        f.currentPlayers = d->dwCurrentPlayers;
        // Holds the search's token for now, not its handle; found() translates it.
        f.search = static_cast<DPNHANDLE>(reinterpret_cast<uintptr_t>(m->pvUserContext));
        // The message's addresses belong to DirectPlay and are only good during the callback, so
        // the probe keeps duplicates.
        m->pAddressSender->Duplicate(f.sender.put());
        m->pAddressDevice->Duplicate(f.device.put());
        std::lock_guard lock(m_mutex);
        // Every response is added, so a host that answers several queries of one search appears
        // several times.
        m_found.push_back(std::move(f));
        break;
    }
    case DPN_MSGID_CONNECT_COMPLETE: {
        auto* m = static_cast<DPNMSG_CONNECT_COMPLETE*>(message);
        e.result = m->hResultCode;
        e.player = m->dpnidLocal;
        // For a connection the event's handle is the token that connect() passed as user context,
        // not the asynchronous handle.
        e.handle = static_cast<DPNHANDLE>(reinterpret_cast<uintptr_t>(m->pvUserContext));
        break;
    }
    case DPN_MSGID_ASYNC_OP_COMPLETE: {
        auto* m = static_cast<DPNMSG_ASYNC_OP_COMPLETE*>(message);
        e.handle = m->hAsyncOp;
        e.result = m->hResultCode;
        break;
    }
    case DPN_MSGID_TERMINATE_SESSION:
        e.result = static_cast<DPNMSG_TERMINATE_SESSION*>(message)->hResultCode;
        break;
    case DPN_MSGID_RECEIVE: {
        auto* m = static_cast<DPNMSG_RECEIVE*>(message);
        e.player = m->dpnidSender;
        e.context = reinterpret_cast<uintptr_t>(m->pvPlayerContext);
        e.handle = m->hBufferHandle;
        e.reason = m->dwReceiveFlags;
        bool expected = true;
        // The exchange disarms the blocker in the same step, so exactly one receive takes it even
        // when several arrive together.
        const bool block = blocker.armed.compare_exchange_strong(expected, false);
        if (block)
            blocker.entered = true;
        {
            std::unique_lock lock(m_mutex);
            // The limit lets a receive go on after 20 seconds even if the hold is never lifted.
            m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return !m_held; });
        }
        if (receiveDelayMs > 0)
            std::this_thread::sleep_for(milliseconds(receiveDelayMs));
        uint32_t stream = 0, sequence = 0;
        if (readPayload(m->pReceiveData, m->dwReceiveDataSize, stream, sequence)) {
            std::lock_guard lock(m_mutex);
            StreamStats& s = m_stats[stream][m->dpnidSender];
            ++s.count;
            // Numbers should start at 1, as `last` starts at 0 and a 0 would count as backwards.
            // For 1, 2, 5, 4 the result is count 4, last 5, gaps 2 (5 - 2 - 1) and backwards 1;
            // the late 4 does not reduce the gaps.
            if (sequence > s.last) {
                s.gaps += sequence - s.last - 1;
                s.last = sequence;
            } else {
                ++s.backwards;
            }
        }
        // The echo keeps its stream number and goes to everyone but this peer, the sender
        // included. With two echoing peers in a session it would go back and forth without end.
        if (echo && stream == kEchoStream) {
            DPN_BUFFER_DESC buffer{m->dwReceiveDataSize, m->pReceiveData};
            DPNHANDLE h = 0;
            m_peer->SendTo(DPNID_ALL_PLAYERS_GROUP, &buffer, 1, 0, nullptr, &h,
                           DPNSEND_GUARANTEED | DPNSEND_NOLOOPBACK);
        }
        HRESULT answer = S_OK;
        // With keepBuffers at 2, this receive and the next keep their buffers and the third finds
        // 0. The pending answer leaves the buffer with the test, until it gives the handle back
        // through ReturnBuffer; the copy shows whether the contents have changed meanwhile.
        if (keepBuffers.fetch_sub(1) > 0) {
            std::lock_guard lock(m_mutex);
            m_kept.push_back(Kept{m->hBufferHandle, m->pReceiveData,
                                  std::vector<uint8_t>(m->pReceiveData, m->pReceiveData + m->dwReceiveDataSize)});
            answer = DPNSUCCESS_PENDING;
        } else {
            // Undoes the decrement, which would otherwise take the counter further below zero with
            // each receive.
            keepBuffers = 0;
        }
        record(e);
        if (block)
            blocker.left = true;
        return answer;
    }
    default:
        break;
    }
    record(e);
    return S_OK;
}

// Without a device it builds an address that names just the TCP/IP provider, leaving the port to
// DirectPlay. `own` keeps that address alive until Host returns.
HRESULT CProbe::host(const GUID& application, const std::wstring& name, DWORD maxPlayers,
                     const std::vector<uint8_t>& reserved, uintptr_t playerContext, IDirectPlay8Address* device)
{
    ComPtr<IDirectPlay8Address> own;
    if (!device) {
        createDirectPlay8Address(IID_IDirectPlay8Address, reinterpret_cast<void**>(own.put()));
        own->SetSP(&CLSID_DP8SP_TCPIP);
        device = own.get();
    }
    DPN_APPLICATION_DESC desc{};
    desc.dwSize = sizeof desc;
    desc.guidApplication = application;
    desc.dwMaxPlayers = maxPlayers;
    desc.pwszSessionName = const_cast<WCHAR*>(name.c_str());
    desc.pvApplicationReservedData = reserved.empty() ? nullptr : const_cast<uint8_t*>(reserved.data());
    desc.dwApplicationReservedDataSize = static_cast<DWORD>(reserved.size());
    return m_peer->Host(&desc, &device, 1, nullptr, nullptr, reinterpret_cast<void*>(playerContext), 0);
}

// Port 0 lets the system choose a TCP port, and the same number is then tried for UDP while the
// TCP socket is still open. If UDP is taken, another port is tried, up to 20 times.
uint16_t freePortForTcpAndUdp()
{
    CWinsockUse winsock;
    for (int attempt = 0; attempt < 20; ++attempt) {
        CSocket tcp = openBound(SOCK_STREAM, Endpoint{0, 0});
        const uint16_t port = tcp.valid() ? localEndpoint(tcp.get()).port : 0;
        if (port != 0 && openBound(SOCK_DGRAM, Endpoint{0, port}).valid())
            return port;
    }
    return 0;
}

// Any result of Host other than S_OK leads to another port, so a lasting error shows up as 0 after
// 20 attempts and its code is not passed on.
uint16_t CProbe::hostOnFreePort(const GUID& application, const std::wstring& name, DWORD maxPlayers,
                                const std::vector<uint8_t>& reserved, uintptr_t playerContext)
{
    // Another program may take the port before Host binds it: then another.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const uint16_t port = freePortForTcpAndUdp();
        if (port == 0)
            continue;
        const ComPtr<IDirectPlay8Address> device = CAddress::makeTcp(Endpoint{0, port});
        if (host(application, name, maxPlayers, reserved, playerContext, device.get()) == S_OK)
            return port;
    }
    return 0;
}

HRESULT CProbe::setInfo(const std::vector<uint8_t>& data)
{
    DPN_PLAYER_INFO info{};
    info.dwSize = sizeof info;
    // Only the data is marked as set, so the player's name is left alone.
    info.dwInfoFlags = DPNINFO_DATA;
    info.pvData = const_cast<uint8_t*>(data.data());
    info.dwDataSize = static_cast<DWORD>(data.size());
    return m_peer->SetPeerInfo(&info, nullptr, nullptr, DPNSETPEERINFO_SYNC);
}

// Returns 0 if the search could not start.
DPNHANDLE CProbe::search(const GUID& application, IDirectPlay8Address* host, DWORD count, DWORD interval, DWORD timeout)
{
    static std::atomic<uintptr_t> token{1};
    ComPtr<IDirectPlay8Address> device;
    createDirectPlay8Address(IID_IDirectPlay8Address, reinterpret_cast<void**>(device.put()));
    device->SetSP(&CLSID_DP8SP_TCPIP);
    DPN_APPLICATION_DESC desc{};
    desc.dwSize = sizeof desc;
    desc.guidApplication = application;
    // The responses name their search by a token in the user context; found() turns it into the
    // search's handle.
    const uintptr_t mine = token++;
    DPNHANDLE handle = 0;
    const HRESULT hr = m_peer->EnumHosts(&desc, host, device.get(), nullptr, 0, count, interval, timeout,
                                         reinterpret_cast<void*>(mine), &handle, 0);
    if (FAILED(hr))
        return 0;
    std::lock_guard lock(m_mutex);
    m_searchTokens[mine] = handle;
    return handle;
}

std::vector<Found> CProbe::found() const
{
    std::lock_guard lock(m_mutex);
    std::vector<Found> out = m_found;
    for (Found& f : out) {
        const auto it = m_searchTokens.find(f.search);
        // A token not yet entered by search() stays as it is.
        if (it != m_searchTokens.end())
            f.search = it->second;
    }
    return out;
}

// Returns Connect's own error if it fails at once, otherwise the result in the completion message,
// or E_FAIL if none arrives within `wait`.
HRESULT CProbe::connect(const GUID& application, const Found& session, uintptr_t playerContext, milliseconds wait)
{
    static std::atomic<uintptr_t> token{0x7000};
    const uintptr_t mine = token++;
    DPN_APPLICATION_DESC desc{};
    desc.dwSize = sizeof desc;
    desc.guidApplication = application;
    DPNHANDLE handle = 0;
    const HRESULT hr = m_peer->Connect(&desc, session.sender.get(), session.device.get(), nullptr, nullptr, nullptr, 0,
                                       reinterpret_cast<void*>(playerContext), reinterpret_cast<void*>(mine), &handle,
                                       0);
    if (FAILED(hr))
        return hr;
    HRESULT result = E_FAIL;
    waitFor(
        [&](const std::vector<Event>& events) {
            for (const Event& e : events) {
                // The token is unique to this call, so the completion of an earlier attempt on the
                // same probe is not mistaken for this one.
                if (e.id == DPN_MSGID_CONNECT_COMPLETE && e.handle == static_cast<DPNHANDLE>(mine)) {
                    result = e.result;
                    return true;
                }
            }
            return false;
        },
        wait);
    return result;
}

HRESULT CProbe::send(DPNID target, uint32_t stream, uint32_t sequence, DWORD flags, DWORD timeout, size_t size)
{
    std::vector<uint8_t> payload = makePayload(stream, sequence, size);
    DPN_BUFFER_DESC buffer{static_cast<DWORD>(payload.size()), payload.data()};
    DPNHANDLE h = 0;
    return m_peer->SendTo(target, &buffer, 1, timeout, nullptr, &h, flags);
}

std::vector<Event> CProbe::events() const
{
    std::lock_guard lock(m_mutex);
    return m_events;
}

// `done` runs with m_mutex held, so it must use the list it is given; calling events(), found() or
// stats() from it would lock the mutex twice. The list is never cleared, so an event from before
// the call counts too.
bool CProbe::waitFor(const std::function<bool(const std::vector<Event>&)>& done, milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return done(m_events); });
}

bool CProbe::waitForEvent(DWORD id, milliseconds timeout) const
{
    return waitFor(
        [id](const std::vector<Event>& events) {
            for (const Event& e : events)
                if (e.id == id)
                    return true;
            return false;
        },
        timeout);
}

// Adds up the counts but takes the highest `last`: senders with count 3, last 5 and count 2, last
// 9 give count 5, last 9. An unknown stream gives zeroes.
StreamStats CProbe::stats(uint32_t stream) const
{
    std::lock_guard lock(m_mutex);
    StreamStats total;
    const auto it = m_stats.find(stream);
    if (it == m_stats.end())
        return total;
    for (const auto& [sender, s] : it->second) {
        total.count += s.count;
        total.gaps += s.gaps;
        total.backwards += s.backwards;
        total.last = std::max(total.last, s.last);
    }
    return total;
}

std::map<DPNID, PeerInfoSeen> CProbe::infoSeen() const
{
    std::lock_guard lock(m_mutex);
    return m_info;
}

std::vector<CProbe::Kept> CProbe::kept() const
{
    std::lock_guard lock(m_mutex);
    return m_kept;
}

bool sendLine(SOCKET s, const std::string& line)
{
    const std::string out = line + "\n";
    size_t at = 0;
    while (at < out.size()) {
        // send may take only part of the text, so the loop goes on from where it stopped.
        const int n = ::send(s, out.data() + at, static_cast<int>(out.size() - at), 0);
        if (n <= 0)
            return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

// Reads byte by byte so that nothing after the line end is taken from the socket and lost to the
// next call. On failure `line` holds the part read so far.
bool readLine(SOCKET s, std::string& line)
{
    line.clear();
    for (;;) {
        char c;
        if (recv(s, &c, 1, 0) != 1)
            return false;
        if (c == '\n')
            return true;
        line += c;
    }
}

std::string hex(const void* data, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    const auto* b = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        out += digits[b[i] >> 4];
        out += digits[b[i] & 15];
    }
    // Empty data becomes "-", so that it still shows as a word in a protocol line; unhex turns it
    // back.
    return out.empty() ? "-" : out;
}

// Two digits make a byte, so "0aff" gives 10 and 255. A single digit left at the end is ignored,
// and a pair that does not start with a hex digit makes std::stoi throw.
std::vector<uint8_t> unhex(const std::string& text)
{
    std::vector<uint8_t> out;
    if (text == "-")
        return out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

// Writes the bytes in memory order, not in the usual GUID notation: a Data1 of 0x12345678 begins
// "78563412".
std::string guidHex(const GUID& g)
{
    return hex(&g, sizeof g);
}

// Text that does not give exactly 16 bytes yields the zero GUID.
GUID guidFromHex(const std::string& text)
{
    GUID g{};
    const std::vector<uint8_t> b = unhex(text);
    if (b.size() == sizeof g)
        std::memcpy(&g, b.data(), sizeof g);
    return g;
}

GUID newGuid()
{
    GUID g;
    CoCreateGuid(&g);
    return g;
}

} // namespace Tk3D::Net::Testing
