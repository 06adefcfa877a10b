/*
 * Computes a smooth wave from the time difference alone, keeping no state.
 */
#include "game/update/MarkerPulse.h"

#include <algorithm>
#include <cmath>

namespace Tk3D {

float markerPulse(uint32_t engineTime, int32_t pulseStartTime)
{
    // Wrapping subtraction, then the signed cast: 1000 less 1375 gives -375.
    const int32_t since = static_cast<int32_t>(engineTime - static_cast<uint32_t>(pulseStartTime));
    const float t = static_cast<float>(since % kPulsePeriodMs) * 0.00033333333f;
    constexpr float kTwoPi = 6.28318530717958647692f;
    return 0.5f - 0.5f * std::cos(kTwoPi * std::min(2.0f * t, 1.0f));
}

} // namespace Tk3D
