/*
 * One busy flag serves both sides, so each end call belongs only after its begin returned true;
 * otherwise it would clear the other side's claim.
 */
#include "engine/video/FrameHandover.h"

namespace Tk3D {

bool CFrameHandover::beginFill()
{
    std::lock_guard lock(m_lock);
    if (m_busy)
        return false;
    m_busy = true;
    return true;
}

void CFrameHandover::endFill(bool filled)
{
    std::lock_guard lock(m_lock);
    if (filled)
        ++m_pendingFrames;
    m_busy = false;
}

bool CFrameHandover::beginShow()
{
    std::lock_guard lock(m_lock);
    if (m_pendingFrames == 0 || m_busy)
        return false;
    m_busy = true;
    return true;
}

void CFrameHandover::endShow()
{
    std::lock_guard lock(m_lock);
    // Three fills before one show leave a count of 3; that single show settles them all.
    m_pendingFrames = 0;
    m_busy = false;
}

uint32_t CFrameHandover::pendingFrames() const
{
    std::lock_guard lock(m_lock);
    return m_pendingFrames;
}

bool CFrameHandover::busy() const
{
    std::lock_guard lock(m_lock);
    return m_busy;
}

} // namespace Tk3D
