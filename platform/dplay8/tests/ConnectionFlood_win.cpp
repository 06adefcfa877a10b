/*
 * Keeps a fixed number of TCP connections open against a host under test, all driven by one
 * thread, and counts how the host treats them. Each slot connects from a chosen local address,
 * sends its first bytes, may trickle further ones, and is opened again once its connection is
 * over. The thread gathers counts locally and merges them under the mutex once a turn, which wakes
 * waitFor. Small helpers measure the process's threads and memory and the calling thread's
 * processor time.
 */
#include "platform/dplay8/tests/ConnectionFlood_win.h"

#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <variant>

namespace Tk3D::Net::Testing {

using Clock = std::chrono::steady_clock;

// The snapshot lists the threads of the whole system, so they are filtered by owner. Returns 0
// when no snapshot can be taken.
size_t threadsOfThisProcess()
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    size_t count = 0;
    THREADENTRY32 entry{};
    // Thread32First fails unless the structure's size is filled in first.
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

double processorTimeOfThisThread()
{
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user))
        return 0;
    // Joins the two halves into one 64-bit count; 15,000,000 units give 1.5 seconds.
    auto seconds = [](const FILETIME& t) {
        return double((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7; // 100-ns units
    };
    return seconds(kernel) + seconds(user);
}

// Lingering switched on with a time of zero makes the close send a reset at once, dropping unsent
// data, in place of the orderly shutdown.
void resetConnection(CSocket& socket)
{
    const linger abortive{1, 0};
    setsockopt(socket.get(), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abortive), sizeof abortive);
    socket.close();
}

CConnectionFlood::CConnectionFlood(std::vector<uint32_t> fromIps, Endpoint host, size_t connections, FloodBytes bytes,
                                   FloodOptions options)
    : m_fromIps(std::move(fromIps)), m_host(host), m_bytes(std::move(bytes)), m_options(options), m_slots(connections)
{
    // Started in the body, when every member the thread uses has been constructed.
    m_thread = std::thread([this] { run(); });
}

// The stop event wakes the thread from its wait. The join must finish before the members it uses
// are destroyed.
CConnectionFlood::~CConnectionFlood()
{
    m_stop.set();
    m_thread.join();
}

CConnectionFlood::Counts CConnectionFlood::counts() const
{
    std::lock_guard lock(m_mutex);
    return m_counts;
}

// The condition is tested before the first wait and runs with the mutex held. Returns false if it
// still does not hold at the timeout.
bool CConnectionFlood::waitFor(const std::function<bool(const Counts&)>& done, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return done(m_counts); });
}

void CConnectionFlood::connected(Slot& slot, Clock::time_point now, Counts& add)
{
    slot.connected = true;
    if (!m_bytes.first.empty())
        ::send(slot.socket.get(), reinterpret_cast<const char*>(m_bytes.first.data()), int(m_bytes.first.size()), 0);
    // The first trickled byte is due at once.
    slot.nextByte = now;
    ++add.sent;
    if (m_options.resetWhenSent)
        resetConnection(slot.socket); // opened again at the next turn
}

void CConnectionFlood::open(Slot& slot, WSAEVENT event, Counts& add)
{
    // Takes the next address on every opening, wrapping round; otherwise the slot keeps the
    // address run() gave it.
    if (m_options.addressesInTurn)
        slot.fromIp = m_fromIps[m_nextIp++ % m_fromIps.size()];
    slot.socket = openBound(SOCK_STREAM, Endpoint{slot.fromIp, 0});
    slot.connected = false;
    slot.trickled = 0;
    // A fresh assembler, so that half a frame from the previous connection cannot run into the new
    // stream.
    slot.received = CStreamAssembler();
    // The slot stays without a socket, and run() tries again at its next turn.
    if (!slot.socket.valid())
        return;
    // This also makes the socket non-blocking, so it comes before connect: one slow connection
    // would otherwise hold up all the slots.
    WSAEventSelect(slot.socket.get(), event, FD_CONNECT | FD_READ | FD_CLOSE);
    const sockaddr_in to = toSockaddr(m_host);
    ::connect(slot.socket.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to);
    // Over the loopback network the connection is made at once as a rule: its bytes go at once
    // too, as those of a peer that sends its hello as it connects.
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(slot.socket.get(), &writable);
    timeval none{0, 0};
    if (select(0, nullptr, &writable, nullptr, &none) == 1)
        connected(slot, Clock::now(), add);
}

// Returns false when the slot is finished with its connection. `ended` becomes true only if the
// connection closed or failed, not when a welcome or refusal finishes it.
bool CConnectionFlood::read(Slot& slot, Counts& add, bool& ended)
{
    // What the host sends is read (unread bytes would hold back the notice of the end); keep-alives
    // are dropped.
    char chunk[4096];
    int n;
    while ((n = recv(slot.socket.get(), chunk, sizeof chunk, 0)) > 0)
        slot.received.append(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(chunk), size_t(n)));
    std::vector<uint8_t> frame;
    while (slot.received.next(frame) == CStreamAssembler::Status::Frame) {
        const auto decoded = decodeStreamFrame(frame);
        if (decoded && std::holds_alternative<WelcomeFrame>(*decoded)) {
            ++add.welcomed;
            if (m_options.leaveWhenWelcomed) {
                // Joined: gone again at once, as a copy that leaves says goodbye.
                ::send(slot.socket.get(), reinterpret_cast<const char*>(m_goodbye.data()), int(m_goodbye.size()), 0);
                return false;
            }
        }
        if (decoded && std::holds_alternative<RefuseFrame>(*decoded)) {
            ++add.refused;
            return false;
        }
    }
    // Zero means the host closed in an orderly way; WSAEWOULDBLOCK only means that everything
    // received so far has been read.
    ended = n == 0 || WSAGetLastError() != WSAEWOULDBLOCK;
    return !ended;
}

void CConnectionFlood::run()
{
    CWinsockUse winsock;
    const WSAEVENT event = WSACreateEvent();
    Counts add;
    for (size_t i = 0; i < m_slots.size(); ++i) {
        m_slots[i].fromIp = m_fromIps[i % m_fromIps.size()];
        open(m_slots[i], event, add);
    }
    // Stop comes first because the wait reports the lowest signalled index, so steady traffic
    // cannot hide it.
    const HANDLE handles[2] = {m_stop.get(), event};
    // A reset connection is opened again at the next turn: soon.
    const DWORD wait = m_options.resetWhenSent ? 10 : m_bytes.trickle.empty() ? 1000 : 100;
    while (WaitForMultipleObjects(2, handles, FALSE, wait) != WAIT_OBJECT_0) {
        // Reset before the sockets are examined: anything that arrives during the pass signals the
        // event again and brings another turn.
        WSAResetEvent(event);
        const Clock::time_point now = Clock::now();
        for (Slot& slot : m_slots) {
            if (!slot.socket.valid()) {
                open(slot, event, add);
                continue;
            }
            // All sockets share one event, so each is asked for its own record, which the call
            // also clears.
            WSANETWORKEVENTS ne{};
            if (WSAEnumNetworkEvents(slot.socket.get(), nullptr, &ne) != 0)
                continue;
            bool done = (ne.lNetworkEvents & FD_CONNECT) && ne.iErrorCode[FD_CONNECT_BIT] != 0;
            bool ended = false;
            // open() may already have handled the connection, and the first bytes must not go out
            // twice.
            if ((ne.lNetworkEvents & FD_CONNECT) && !done && !slot.connected)
                connected(slot, now, add);
            // At most one byte per second and connection: five trickled bytes take at least four
            // seconds.
            if (slot.connected && slot.trickled < m_bytes.trickle.size() && now >= slot.nextByte) {
                ::send(slot.socket.get(), reinterpret_cast<const char*>(&m_bytes.trickle[slot.trickled]), 1, 0);
                ++slot.trickled;
                slot.nextByte = now + std::chrono::milliseconds(1000);
            }
            // Remembered so that a welcome or refusal read just below shows as a change for this
            // slot.
            const size_t answered = add.welcomed + add.refused;
            if (slot.connected && !done && (ne.lNetworkEvents & (FD_READ | FD_CLOSE)))
                done = !read(slot, add, ended) || (ne.lNetworkEvents & FD_CLOSE);
            if (done) {
                // A join the host answered is not one it ended.
                const bool byHost = slot.connected && add.welcomed + add.refused == answered &&
                                    (ended || (ne.lNetworkEvents & FD_CLOSE));
                add.ended += byHost ? 1 : 0;
                add.firstEnded += byHost && slot.first ? 1 : 0;
                // Cleared after the slot's first finished connection, so firstEnded rises at most
                // once per slot.
                slot.first = false;
                open(slot, event, add);
            }
        }
        // Measured before the lock is taken, so readers of the counts do not wait for it.
        // Unwatched values are 0 and leave the peaks alone.
        const size_t threads = m_options.watchCost ? threadsOfThisProcess() : 0;
        const size_t memory = m_options.watchCost ? memoryOfThisProcess() : 0;
        {
            std::lock_guard lock(m_mutex);
            m_counts.sent += add.sent;
            m_counts.ended += add.ended;
            m_counts.firstEnded += add.firstEnded;
            m_counts.welcomed += add.welcomed;
            m_counts.refused += add.refused;
            m_counts.peakThreads = std::max(m_counts.peakThreads, threads);
            m_counts.peakMemory = std::max(m_counts.peakMemory, memory);
        }
        // The totals now hold these counts; keeping them would add them again next turn.
        add = {};
        m_changed.notify_all();
    }
    // Closes the sockets while the event and the Winsock use still exist.
    m_slots.clear();
    WSACloseEvent(event);
}

} // namespace Tk3D::Net::Testing
