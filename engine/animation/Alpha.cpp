/*
 * Turns frame clock time into a repeating ramp from 0 to 1. The first read after a structural
 * change stamps the clock time and joins the clock's dependants. Each evaluation adds the time
 * passed since the last stamp to the accumulated time and maps the sum through alphaAt.
 */
#include "engine/animation/Alpha.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Clock.h"

namespace Tk3D {

JAlpha::JAlpha(int32_t loopCount, int32_t duration, int32_t time)
    : JAbstractValue<float>(0.0f), m_loopCount(loopCount), m_duration(duration), m_time(time)
{
}

JAlpha::JAlpha(const JAlpha& source, CloneMap* map)
    : JAbstractValue<float>(source, map), m_loopCount(source.m_loopCount), m_duration(source.m_duration),
      m_time(source.m_time), m_extrapolate(source.m_extrapolate), m_invert(source.m_invert),
      m_lastClockTime(source.m_lastClockTime)
{
}

void JAlpha::setLoopCount(int32_t loopCount)
{
    invalidate();
    m_loopCount = loopCount;
}

void JAlpha::setIncreasingAlphaDuration(int32_t duration)
{
    invalidate();
    m_duration = duration;
}

void JAlpha::setTime(int32_t time)
{
    invalidate();
    m_time = time;
}

void JAlpha::setExtrapolate(bool extrapolate)
{
    invalidate();
    m_extrapolate = extrapolate;
}

void JAlpha::setInvert(bool invert)
{
    invalidate();
    m_invert = invert;
}

void JAlpha::validate()
{
    m_lastClockTime = frameClock().time;
    CDependentObject::addDependant(frameClock(), this);
}

void JAlpha::onInvalidate()
{
    if (!isExiting())
        CDependentObject::removeDependant(frameClock(), this);
    JAbstractValue<float>::onInvalidate();
}

void JAlpha::evaluate()
{
    validateIfChanged();
    setValid(true);
    const uint32_t now = frameClock().time;
    // Unsigned subtraction stays right when the clock wraps past zero. Just after validate the
    // difference is 0, so time spent unlinked is not counted.
    const uint32_t elapsed = now - m_lastClockTime;
    m_lastClockTime = now;
    m_time = static_cast<int32_t>(static_cast<uint32_t>(m_time) + elapsed);
    m_value = alphaAt(m_time, m_duration, m_loopCount, m_extrapolate, m_invert);
}

float JAlpha::alphaAt(int32_t time, int32_t duration, int32_t loopCount, bool extrapolate, bool invert)
{
    double alpha = 0.0;
    // A negative start time acts as a delay: the ramp stays at 0 until the sum is positive.
    if (time > 0) {
        const double x = double(time) / double(std::max(duration, kShortestPeriod));
        const double periods = std::floor(x);
        // With duration 1000 and 2 loops, time 2500 gives x = 2.5 and the result 1, or 1.5 when
        // extrapolating. Both branches give 1 at x = 2, so extrapolation continues the last ramp
        // without a jump.
        if (loopCount > 0 && periods >= loopCount)
            alpha = extrapolate ? x - (loopCount - 1) : 1.0;
        else
            alpha = x - periods;
    }
    if (invert)
        alpha = 1.0 - alpha;
    return static_cast<float>(alpha);
}

} // namespace Tk3D
