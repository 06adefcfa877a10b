/*
 * Keeps a fixed set of connections busy from one worker thread. The constructor starts run(),
 * which opens each slot and then loops: it wakes on an event shared by the sockets, sends the
 * hello once a slot connects, lets read() judge the answer and reopens a finished slot. The slots
 * belong to that thread while it runs; the totals are shared under m_mutex with counts() and
 * waitFor(). Two free functions measure the process itself.
 */
#include "platform/dplay8/tests/JoinLeaveFlood_win.h"

#include <psapi.h>
#include <tlhelp32.h>

#include <variant>

namespace Tk3D::Net::Testing {

size_t threadsOfThisProcess()
{
    // This snapshot covers the threads of the whole system, whatever process id is given, so the
    // loop filters by owner.
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    size_t count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        count += entry.th32OwnerProcessID == GetCurrentProcessId() ? 1 : 0;
    CloseHandle(snapshot);
    return count;
}

size_t memoryOfThisProcess()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) ? counters.WorkingSetSize : 0;
}

CJoinLeaveFlood::CJoinLeaveFlood(std::vector<uint32_t> fromIps, Endpoint host, HelloFrame hello, size_t connections)
    : m_fromIps(std::move(fromIps)), m_host(host), m_hello(encodeFrame(hello)), m_slots(connections)
{
    // Started in the body, once every member is built, since run() uses them at once.
    m_thread = std::thread([this] { run(); });
}

CJoinLeaveFlood::~CJoinLeaveFlood()
{
    // Must come before the join, which otherwise waits forever; a pass under way is finished
    // first.
    m_stop.set();
    m_thread.join();
}

CJoinLeaveFlood::Counts CJoinLeaveFlood::counts() const
{
    std::lock_guard lock(m_mutex);
    return m_counts;
}

bool CJoinLeaveFlood::waitFor(const std::function<bool(const Counts&)>& done, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    // `done` runs with m_mutex held, so it must not call counts(). On timeout its last answer is
    // returned.
    return m_changed.wait_for(lock, timeout, [&] { return done(m_counts); });
}

void CJoinLeaveFlood::open(Slot& slot, WSAEVENT event)
{
    slot.socket = openBound(SOCK_STREAM, Endpoint{slot.fromIp, 0});
    slot.connected = false;
    // A part of a frame left from the last connection must not run into the new one.
    slot.received = CStreamAssembler();
    if (!slot.socket.valid())
        return;
    // This also makes the socket non-blocking: connect returns at once and its outcome arrives as
    // FD_CONNECT.
    WSAEventSelect(slot.socket.get(), event, FD_CONNECT | FD_READ | FD_CLOSE);
    const sockaddr_in to = toSockaddr(m_host);
    ::connect(slot.socket.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

bool CJoinLeaveFlood::read(Slot& slot, Counts& add)
{
    char chunk[4096];
    int n;
    while ((n = recv(slot.socket.get(), chunk, sizeof chunk, 0)) > 0)
        slot.received.append(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(chunk), size_t(n)));
    std::vector<uint8_t> frame;
    while (slot.received.next(frame) == CStreamAssembler::Status::Frame) {
        const auto decoded = decodeStreamFrame(frame);
        if (!decoded)
            continue;
        if (std::holds_alternative<WelcomeFrame>(*decoded)) {
            // Joined: gone again at once, as a copy that leaves says goodbye.
            ++add.welcomed;
            ::send(slot.socket.get(), reinterpret_cast<const char*>(m_goodbye.data()), int(m_goodbye.size()), 0);
            return false;
        }
        if (std::holds_alternative<RefuseFrame>(*decoded)) {
            ++add.refused;
            return false;
        }
    }
    // Zero means the host closed; only a drained socket keeps the connection.
    return n != 0 && WSAGetLastError() == WSAEWOULDBLOCK;
}

void CJoinLeaveFlood::run()
{
    CWinsockUse winsock;
    const WSAEVENT event = WSACreateEvent();
    for (size_t i = 0; i < m_slots.size(); ++i) {
        // Needs at least one address if there are slots: with 2 addresses, 5 slots take 0, 1, 0,
        // 1, 0.
        m_slots[i].fromIp = m_fromIps[i % m_fromIps.size()];
        open(m_slots[i], event);
    }
    const HANDLE handles[2] = {m_stop.get(), event};
    // The 100 ms timeout also runs a pass, which retries slots whose socket could not be opened.
    while (WaitForMultipleObjects(2, handles, FALSE, 100) != WAIT_OBJECT_0) {
        // Reset before the scan, so that an event arriving during it wakes the next wait.
        WSAResetEvent(event);
        Counts add;
        for (Slot& slot : m_slots) {
            if (!slot.socket.valid()) {
                open(slot, event);
                continue;
            }
            WSANETWORKEVENTS ne{};
            if (WSAEnumNetworkEvents(slot.socket.get(), nullptr, &ne) != 0)
                continue;
            bool again = false;
            if (ne.lNetworkEvents & FD_CONNECT) {
                if (ne.iErrorCode[FD_CONNECT_BIT] == 0) {
                    slot.connected = true;
                    ::send(slot.socket.get(), reinterpret_cast<const char*>(m_hello.data()), int(m_hello.size()), 0);
                    ++add.hellos;
                } else {
                    again = true;
                }
            }
            if (slot.connected && !again && (ne.lNetworkEvents & (FD_READ | FD_CLOSE))) {
                const size_t before = add.welcomed + add.refused;
                if (!read(slot, add) || (ne.lNetworkEvents & FD_CLOSE)) {
                    // Counted only if read() counted no answer: a refusal followed by a close adds
                    // to refused alone.
                    add.ended += add.welcomed + add.refused == before ? 1 : 0;
                    again = true;
                }
            }
            if (again)
                open(slot, event);
        }
        {
            // Locked only to add the pass's sums, not during network calls.
            std::lock_guard lock(m_mutex);
            m_counts.hellos += add.hellos;
            m_counts.welcomed += add.welcomed;
            m_counts.refused += add.refused;
            m_counts.ended += add.ended;
        }
        m_changed.notify_all();
    }
    // The sockets go while the event and Winsock are still there.
    m_slots.clear();
    WSACloseEvent(event);
}

} // namespace Tk3D::Net::Testing
