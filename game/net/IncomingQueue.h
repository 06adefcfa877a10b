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
// - Outside push, process and clear, free places plus queued messages equal the capacity the sync
//   object was made with.
// - push waits for a free place, then appends under the lock; it never waits while holding the
//   lock. Once the session is closing (beginClosing) every waiting and every later producer gives
//   up and drops its message, so a leave can close the peer without waiting for a blocked
//   producer. reopen() lets producers in again for the next session.
// - process applies the head without the lock. A head whose apply answers false stays first and
//   holds every message behind it until a later call. Places of applied messages are given back in
//   one batch when the call ends, so one call applies at most the capacity's worth of messages
//   however fast producers push; a call may be given a smaller budget, and what it leaves waits
//   for the next. An apply that empties the queue (leaving the session) ends the call at once;
//   nothing behind it is applied.
// - clear removes every entry, and only then gives their places back, so producers released by it
//   cannot slip messages in before the old ones are gone. Messages are dropped outside the lock.
// - A message is applied on the thread that calls process (the main thread only).
#pragma once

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

// Ptr is a counted reference to a message whose apply() answers whether it was carried out.
template <class Ptr>
class CIncomingQueue {
public:
    explicit CIncomingQueue(IQueueSync& sync) : m_sync(sync) {}
    ~CIncomingQueue() { clear(); }
    CIncomingQueue(const CIncomingQueue&) = delete;
    CIncomingQueue& operator=(const CIncomingQueue&) = delete;

    IQueueSync& sync() { return m_sync; }

    // Network threads. False when the message was dropped because the session is closing.
    bool push(Ptr message)
    {
        if (!m_sync.acquirePlace())
            return false;
        {
            // Checked under the lock that emptying takes: a producer that got its place just
            // before the session began closing does not append behind the emptying.
            CQueueLockGuard guard(m_sync);
            if (!m_sync.closing()) {
                m_messages.push_back(std::move(message));
                return true;
            }
        }
        m_sync.releasePlaces(1);
        return false;
    }

    // Main thread. Applies at most `budget` messages; answers how many it applied and removed.
    uint32_t process(uint32_t budget = UINT32_MAX)
    {
        uint32_t applied = 0;
        m_sync.lock();
        while (!m_messages.empty() && applied < budget) {
            Ptr head = m_messages.front();
            const uint64_t generation = m_generation;
            m_sync.unlock();
            const bool done = head->apply();
            if (!done) {
                head = Ptr();
                release(applied);
                return applied;
            }
            m_sync.lock();
            if (m_generation != generation) {
                // The apply emptied the queue (it left the session); its entries are gone and
                // their places given back already.
                m_sync.unlock();
                head = Ptr();
                release(applied);
                return applied;
            }
            m_messages.pop_front();
            ++applied;
            m_sync.unlock();
            head = Ptr();
            m_sync.lock();
        }
        m_sync.unlock();
        release(applied);
        return applied;
    }

    // Removes every message, then gives their places back; answers how many were removed.
    uint32_t clear()
    {
        std::deque<Ptr> removed;
        {
            CQueueLockGuard guard(m_sync);
            removed.swap(m_messages);
            ++m_generation;
        }
        const auto count = uint32_t(removed.size());
        removed.clear();
        release(count);
        return count;
    }

    // The session is closing: waiting producers give up, later ones drop at once.
    void beginClosing() { m_sync.signalClosing(); }
    void reopen() { m_sync.reopen(); }

    size_t size()
    {
        CQueueLockGuard guard(m_sync);
        return m_messages.size();
    }

private:
    void release(uint32_t count)
    {
        if (count > 0)
            m_sync.releasePlaces(count);
    }

    IQueueSync& m_sync;
    std::deque<Ptr> m_messages;
    uint64_t m_generation = 0; // under the lock: counts emptyings
};

} // namespace Tk3D
