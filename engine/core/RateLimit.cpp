/*
 * Counts events against the limit one window at a time. Refusals gather in the current window's
 * count, move to an untold total when the window changes, and are handed out once from there.
 */
#include "engine/core/RateLimit.h"

#include <utility>

namespace Tk3D {

CPerSecondLimit::Verdict CPerSecondLimit::admit(uint64_t second)
{
    if (second != m_window) {
        // Any different number, even a lower one, starts a new window.
        m_untold += m_refused;
        m_window = second;
        m_allowed = 0;
        m_refused = 0;
    }
    Verdict v;
    if (m_allowed < m_perSecond) {
        ++m_allowed;
        v.allowed = true;
        v.refusedBefore = std::exchange(m_untold, 0);
    } else {
        v.firstRefusal = m_refused == 0;
        ++m_refused;
    }
    return v;
}

uint64_t CPerSecondLimit::takeRefusedBefore(uint64_t second)
{
    if (second == m_window)
        return 0;
    m_untold += std::exchange(m_refused, 0);
    m_allowed = 0;
    m_window = second;
    return std::exchange(m_untold, 0);
}

} // namespace Tk3D
