/*
 * Counts a queue's free places with a semaphore and lets a manual-reset event end the waits on it.
 * acquirePlace takes one place or gives up once the event is set; releasePlaces puts places back.
 * m_free follows the semaphore's count by hand, so the two can differ for a moment.
 */
#include "game/net/WinQueueSync_win.h"

#include <stdexcept>

namespace Tk3D {

CWinQueueSync::CWinQueueSync(uint32_t capacity) : m_free(capacity)
{
    InitializeCriticalSection(&m_lock);
    m_freeSlots = CreateSemaphoreA(nullptr, LONG(capacity), LONG(capacity), nullptr);
    m_closing = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!m_freeSlots || !m_closing) {
        // Read before the CloseHandle calls below, which may overwrite the thread's last error.
        const DWORD error = GetLastError();
        if (m_freeSlots)
            CloseHandle(m_freeSlots);
        if (m_closing)
            CloseHandle(m_closing);
        DeleteCriticalSection(&m_lock);
        throw std::runtime_error("the network message queue could not be created (error " + std::to_string(error) +
                                 ")");
    }
}

CWinQueueSync::~CWinQueueSync()
{
    CloseHandle(m_closing);
    CloseHandle(m_freeSlots);
    DeleteCriticalSection(&m_lock);
}

bool CWinQueueSync::acquirePlace()
{
    // The closing event first: once it is set, a free place does not let a producer in.
    const HANDLE handles[] = {m_closing, m_freeSlots};
    ++m_waiting;
    const DWORD woken = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    --m_waiting;
    if (woken != WAIT_OBJECT_0 + 1)
        return false;
    --m_free;
    return true;
}

void CWinQueueSync::releasePlaces(uint32_t count)
{
    // Raised before the semaphore: a producer woken at once could otherwise lower m_free below
    // zero and wrap it.
    m_free += count;
    if (!ReleaseSemaphore(m_freeSlots, LONG(count), nullptr)) {
        m_free -= count;
        throw std::logic_error("more queue places given back than were taken");
    }
}

} // namespace Tk3D
