// The queue that carries received messages from the network's threads to the main thread: a
// first-in first-out queue of counted message references, bounded by a semaphore of free places
// and guarded by one recursive lock. The lock and the semaphore come through IQueueSync, so the
// same logic runs over the Windows critical section and semaphore in the game and over standard
// primitives in host tests.
//
//   CIncomingQueue<JPtr<JNMsg>> queue(sync);   // network threads: queue.push(message)
//   queue.process();                            // main thread: applies in arrival order
//
// Contracts:
// - Outside push, process and clear, free places plus queued messages that took a place equal the
//   capacity the sync object was made with.
// - push waits for a free place, then appends under the lock; it never waits while holding the
//   lock. Once the session is closing (beginClosing) every waiting and every later producer gives
//   up and drops its message, so a leave can close the peer without waiting for a blocked
//   producer. reopen() lets producers in again for the next session; a producer that began before
//   the closing, and reached its wait only after the reopening, drops its message all the same.
// - process applies the head without the lock. A head whose apply answers false stays first and
//   holds every message behind it until a later call, with one exception: a computer that left
//   the session is not kept waiting by what it sent. While the head holds, the first notice of a
//   leave in the queue is taken out and applied at once, and every message its computer sent
//   before it is dropped unapplied (told through drop()); then the head is tried again. Places of
//   applied messages are given back in one batch when the call ends, so one call applies at most
//   the capacity's worth of messages however fast producers push; a call may be given a smaller
//   budget, and what it leaves waits for the next. An apply that empties the queue (leaving the
//   session) ends the call at once; nothing behind it is applied.
// - A notice of the session (a computer's leave, the session's end) takes no place: it is
//   appended even when every place is taken, so a full queue behind a holding head cannot keep it
//   out. There is one per computer that leaves and one per session.
// - Once the notice of a computer's leave is in, what that computer sent and is pushed later (a
//   producer that waited for a place while it left) is dropped at once, unapplied (told through
//   drop()), until the queue is emptied.
// - clear removes every entry, and only then gives their places back, so producers released by it
//   cannot slip messages in before the old ones are gone. Messages are dropped outside the lock.
// - A message is applied on the thread that calls process (the main thread only).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace Tk3D {

class IQueueSync {
public:
    virtual ~IQueueSync() = default;
    // The recursive lock of the queue (and of the session values the network threads write).
    virtual void lock() = 0;
    virtual void unlock() = 0;
    // Waits for one free place and takes it; false, taking nothing, once closing is signalled.
    virtual bool acquirePlace() = 0;
    virtual void releasePlaces(uint32_t count) = 0;
    // Wakes every producer waiting for a place, and turns away later ones, until reopen.
    virtual void signalClosing() = 0;
    virtual void reopen() = 0;
    virtual bool closing() const = 0;
    // The number of free places and of producers waiting for one (tests; read without the lock).
    virtual uint32_t freePlaces() const = 0;
    virtual uint32_t waiting() const = 0;
};

// Holds the queue's lock for a scope.
class CQueueLockGuard {
public:
    explicit CQueueLockGuard(IQueueSync& sync) : m_sync(sync) { m_sync.lock(); }
    ~CQueueLockGuard() { m_sync.unlock(); }
    CQueueLockGuard(const CQueueLockGuard&) = delete;
    CQueueLockGuard& operator=(const CQueueLockGuard&) = delete;

private:
    IQueueSync& m_sync;
};

// Ptr is a counted reference to a message with:
//   bool apply()            carried out (true), or not yet (false: it stays first);
//   int32_t sender() const  the player id of the computer that sent it (or that a notice tells
//                           of), -1 for none;
//   bool isLeave() const    the notice that the computer sender() left the session; its apply
//                           carries it out at once;
//   void drop()             it goes unapplied because its computer left;
//   bool takesPlace() const false for a notice of the session (the notice of a leave is one).
template <class Ptr>
class CIncomingQueue {
public:
    explicit CIncomingQueue(IQueueSync& sync) : m_sync(sync) {}
    ~CIncomingQueue() { clear(); }
    CIncomingQueue(const CIncomingQueue&) = delete;
    CIncomingQueue& operator=(const CIncomingQueue&) = delete;

    IQueueSync& sync() { return m_sync; }

    // Network threads. False when the message was dropped because the session is closing or its
    // computer has left.
    bool push(Ptr message)
    {
        const bool placed = message->takesPlace();
        uint64_t closings = 0;
        {
            CQueueLockGuard guard(m_sync);
            closings = m_closings;
        }
        if (placed && !m_sync.acquirePlace())
            return false;
        bool departed = false;
        {
            // Checked under the lock that emptying takes: a producer that got its place just
            // before the session began closing does not append behind the emptying.
            CQueueLockGuard guard(m_sync);
            if (!m_sync.closing() && m_closings == closings) {
                departed = !message->isLeave() && message->sender() >= 0 &&
                           std::ranges::find(m_departed, message->sender()) != m_departed.end();
                if (!departed) {
                    if (message->isLeave())
                        m_departed.push_back(message->sender());
                    m_messages.push_back({std::move(message), placed});
                    return true;
                }
            }
        }
        if (departed)
            message->drop();
        release(placed ? 1 : 0);
        return false;
    }

    // Main thread. Applies at most `budget` messages; answers how many it applied or dropped and
    // removed.
    uint32_t process(uint32_t budget = UINT32_MAX)
    {
        CRun run;
        m_sync.lock();
        while (!m_messages.empty() && run.removed < budget) {
            CEntry head = m_messages.front();
            const uint64_t generation = m_generation;
            m_sync.unlock();
            const bool done = head.message->apply();
            if (!done) {
                head = CEntry();
                if (takeLeave(run)) {
                    m_sync.lock();
                    continue;
                }
                return run.finish(*this);
            }
            m_sync.lock();
            if (m_generation != generation) {
                // The apply emptied the queue (it left the session); its entries are gone and
                // their places given back already.
                m_sync.unlock();
                head = CEntry();
                return run.finish(*this);
            }
            m_messages.pop_front();
            run.count(head);
            m_sync.unlock();
            head = CEntry();
            m_sync.lock();
        }
        m_sync.unlock();
        return run.finish(*this);
    }

    // Removes every message, then gives their places back; answers how many were removed.
    uint32_t clear()
    {
        std::deque<CEntry> removed;
        {
            CQueueLockGuard guard(m_sync);
            removed.swap(m_messages);
            m_departed.clear();
            ++m_generation;
        }
        const auto count = uint32_t(removed.size());
        const auto placed = uint32_t(std::ranges::count_if(removed, &CEntry::placed));
        removed.clear();
        release(placed);
        return count;
    }

    // The session is closing: waiting producers give up, later ones drop at once.
    void beginClosing()
    {
        {
            CQueueLockGuard guard(m_sync);
            ++m_closings;
        }
        m_sync.signalClosing();
    }
    void reopen() { m_sync.reopen(); }

    size_t size()
    {
        CQueueLockGuard guard(m_sync);
        return m_messages.size();
    }

private:
    struct CEntry {
        Ptr message;
        bool placed = false; // it took a place (every message but the notice of a leave)
    };
    // What one call of process removed; the places come back when it ends.
    struct CRun {
        uint32_t removed = 0;
        uint32_t places = 0;
        void count(const CEntry& entry)
        {
            ++removed;
            places += entry.placed ? 1 : 0;
        }
        uint32_t finish(CIncomingQueue& queue) const
        {
            queue.release(places);
            return removed;
        }
    };

    // The head holds: takes the first notice of a leave out of the queue with every message its
    // computer sent before it, drops those and applies the notice. False when no notice waits.
    bool takeLeave(CRun& run)
    {
        std::vector<CEntry> dropped;
        CEntry leave;
        {
            CQueueLockGuard guard(m_sync);
            const auto notice = std::ranges::find_if(m_messages,
                                                     [](const CEntry& entry) { return entry.message->isLeave(); });
            if (notice == m_messages.end())
                return false;
            const int32_t computer = notice->message->sender();
            std::deque<CEntry> kept;
            for (auto it = m_messages.begin(); it != m_messages.end(); ++it) {
                if (it == notice)
                    leave = std::move(*it);
                else if (it < notice && it->message->sender() == computer)
                    dropped.push_back(std::move(*it));
                else
                    kept.push_back(std::move(*it));
            }
            m_messages.swap(kept);
        }
        for (CEntry& entry : dropped) {
            entry.message->drop();
            run.count(entry);
        }
        dropped.clear();
        leave.message->apply();
        run.count(leave);
        return true;
    }

    void release(uint32_t count)
    {
        if (count > 0)
            m_sync.releasePlaces(count);
    }

    IQueueSync& m_sync;
    std::deque<CEntry> m_messages;
    std::vector<int32_t> m_departed; // under the lock: computers whose leave is in (one per leave)
    uint64_t m_generation = 0;       // under the lock: counts emptyings
    uint64_t m_closings = 0;         // under the lock: counts beginClosing
};

} // namespace Tk3D
