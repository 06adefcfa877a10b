// The queue's lock and semaphore in the game: a critical section and a semaphore of free places,
// plus a manual-reset event that a leaving session sets so that producers blocked on a full queue
// give up instead of holding the leave.
#pragma once

#include <windows.h>

#include <atomic>

#include "game/net/IncomingQueue.h"

namespace Tk3D {

class CWinQueueSync final : public IQueueSync {
public:
    // Throws std::runtime_error when the semaphore or the event cannot be created.
    explicit CWinQueueSync(uint32_t capacity);
    ~CWinQueueSync() override;
    CWinQueueSync(const CWinQueueSync&) = delete;
    CWinQueueSync& operator=(const CWinQueueSync&) = delete;

    void lock() override { EnterCriticalSection(&m_lock); }
    void unlock() override { LeaveCriticalSection(&m_lock); }
    bool acquirePlace() override;
    void releasePlaces(uint32_t count) override;
    void signalClosing() override { SetEvent(m_closing); }
    void reopen() override { ResetEvent(m_closing); }
    bool closing() const override { return WaitForSingleObject(m_closing, 0) == WAIT_OBJECT_0; }
    uint32_t freePlaces() const override { return m_free.load(); }
    uint32_t waiting() const override { return m_waiting.load(); }

private:
    CRITICAL_SECTION m_lock;
    HANDLE m_freeSlots = nullptr;
    HANDLE m_closing = nullptr;
    // The semaphore's count, kept alongside it: Win32 offers no way to read it.
    std::atomic<uint32_t> m_free;
    std::atomic<uint32_t> m_waiting = 0;
};

} // namespace Tk3D
