// JAlpha: a float value that turns engine time into an animation parameter. It accumulates the clock
// time that passes while it is read and maps it to a sawtooth from 0 to 1 that repeats every period,
// for a number of loops or forever. It is the usual input of path interpolators.
#pragma once

#include <cstdint>

#include "engine/scene/Value.h"

namespace Tk3D {

class JAlpha : public JAbstractValue<float> {
public:
    // The shortest period used. A period of 0 or less (files and scripts can give one) is taken as
    // this long, so the alpha never divides by zero; the stored duration stays as given.
    static constexpr int32_t kShortestPeriod = 1;

    // `loopCount` of 0 or less: unlimited. `duration`: one period in clock milliseconds. `time`: the
    // accumulated time to start from.
    JAlpha(int32_t loopCount, int32_t duration, int32_t time);
    // Clone copy: every parameter of the source, the accumulated time included; not valid.
    JAlpha(const JAlpha& source, CloneMap* map);
    TK3D_SCENE_CLONE(JAlpha)

    int32_t getLoopCount() const { return m_loopCount; }
    int32_t getIncreasingAlphaDuration() const { return m_duration; }
    int32_t getTime() const { return m_time; }
    bool getExtrapolate() const { return m_extrapolate; }
    bool getInvert() const { return m_invert; }

    // Each setter is a structural change: the alpha leaves the clock and, at its next read, counts
    // time again from that read on.
    void setLoopCount(int32_t loopCount);
    void setIncreasingAlphaDuration(int32_t duration);
    void setTime(int32_t time);
    void setExtrapolate(bool extrapolate);
    void setInvert(bool invert);

    // Records the clock time and links the alpha to the frame clock.
    void validate() override;
    // Unlinks from the frame clock, then as every value.
    void onInvalidate() override;
    // Accumulates the clock time since the last read and computes the alpha.
    void evaluate() override;

    // The alpha for an accumulated time, without touching the clock.
    static float alphaAt(int32_t time, int32_t duration, int32_t loopCount, bool extrapolate, bool invert);

private:
    int32_t m_loopCount;
    int32_t m_duration;
    int32_t m_time;
    bool m_extrapolate = false;
    bool m_invert = false;
    uint32_t m_lastClockTime = 0;
};

} // namespace Tk3D
