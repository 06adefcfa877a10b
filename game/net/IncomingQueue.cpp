/*
 * Keeps the count of free places with a mutex and a condition variable. Producers sleep in
 * acquirePlace until releasePlaces raises the count or signalClosing turns them away.
 */
#include <stdexcept>

#include "game/net/StdQueueSync.h"

namespace Tk3D {

CStdQueueSync::CStdQueueSync(uint32_t capacity) : m_free(capacity), m_capacity(capacity) {}

bool CStdQueueSync::acquirePlace()
{
    std::unique_lock guard(m_placesLock);
    ++m_waiting;
    m_changed.wait(guard, [this] { return m_closing || m_free > 0; });
    --m_waiting;
    // Closing is tested before a place is taken, so a woken producer gives up even when places are
    // free, and the count stays right.
    if (m_closing)
        return false;
    --m_free;
    return true;
}

void CStdQueueSync::releasePlaces(uint32_t count)
{
    {
        std::lock_guard guard(m_placesLock);
        // A semaphore refuses a release past its maximum count.
        if (count > m_capacity - m_free)
            throw std::logic_error("more queue places given back than were taken");
        m_free += count;
    }
    // Wakes all waiters, since several places may have come back; those that find none left sleep
    // again.
    m_changed.notify_all();
}

void CStdQueueSync::signalClosing()
{
    {
        std::lock_guard guard(m_placesLock);
        m_closing = true;
    }
    m_changed.notify_all();
}

void CStdQueueSync::reopen()
{
    std::lock_guard guard(m_placesLock);
    m_closing = false;
}

uint32_t CStdQueueSync::freePlaces() const
{
    std::lock_guard guard(m_placesLock);
    return m_free;
}

bool CStdQueueSync::closing() const
{
    std::lock_guard guard(m_placesLock);
    return m_closing;
}

uint32_t CStdQueueSync::waiting() const
{
    std::lock_guard guard(m_placesLock);
    return m_waiting;
}

} // namespace Tk3D
