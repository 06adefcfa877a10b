/*
 * Measures running time as a stopwatch: stop banks the current stretch in m_pending, and elapsed
 * returns the banked and running time in seconds, then starts again from zero.
 */
#include "engine/app/FrameTimer.h"

#include <chrono>

namespace Tk3D {

namespace {

int64_t steadyNanoseconds()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

CFrameTimer::CFrameTimer(TickSource ticks) : m_ticks(ticks ? ticks : steadyNanoseconds) {}

int64_t CFrameTimer::now() const
{
    return m_ticks();
}

void CFrameTimer::start()
{
    if (m_running)
        return;
    m_running = true;
    m_mark = now();
}

void CFrameTimer::stop()
{
    if (!m_running)
        return;
    m_pending += now() - m_mark;
    m_running = false;
}

double CFrameTimer::elapsed()
{
    int64_t total = m_pending;
    m_pending = 0;
    if (m_running) {
        const int64_t t = now();
        total += t - m_mark;
        // Moving the mark keeps this stretch from being counted twice by the next call.
        m_mark = t;
    }
    return static_cast<double>(total) * 1e-9;
}

} // namespace Tk3D
