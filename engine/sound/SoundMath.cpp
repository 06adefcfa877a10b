/*
 * Stateless arithmetic that turns linear gains, radians and distances into DirectSound's units and
 * estimates how loud a sound is at the listener. A voice uses the conversions when it pushes its
 * parameters; audibleGain multiplies coneFactor by distanceFactor to give the number sounds are
 * ranked by. The range tests come before each cast to an integer, so NaN and out-of-range input
 * end in a fixed result.
 */
#include "engine/sound/SoundMath.h"

#include <algorithm>
#include <cmath>

namespace Tk3D {

int32_t gainToDirectSoundVolume(float gain)
{
    if (!(gain > 0.00001f)) // also takes a NaN gain as silence
        return -10000;
    if (gain > 1.0f)
        return 0;
    // A gain of 0.5 gives 2000 * -0.30103 = -602.06, stored as -602.
    return static_cast<int32_t>(std::nearbyint(2000.0 * std::log10(static_cast<double>(gain))));
}

int32_t volumeToHundredthsDb(float v)
{
    if (!(v > 0.00001f)) // a NaN setting is silence too
        return -10000;
    if (v >= 1.0f)
        return 0;
    const float logarithm = static_cast<float>(std::log10(static_cast<double>(v)));
    return static_cast<int32_t>(std::nearbyint(2000.0 * static_cast<double>(logarithm)));
}

uint32_t coneAngleToDegrees(float radians)
{
    const float degrees = std::nearbyint(radians * 57.295776f);
    // Rounding happens first, so a full circle of 6.2831855 that lands a hair off 360 still
    // passes.
    if (!(degrees >= 0.0f && degrees <= 360.0f)) // negative angles and NaN clamp as well
        return 360;
    return static_cast<uint32_t>(degrees);
}

float maxDistanceFor(float minDistance, bool locationDeferred, uint32_t status)
{
    const bool hardwareOrNotPlaying = !(status & kStatusPlaying) || (status & kStatusLocHardware);
    // For a minimum distance of 2 the divisor gives 100 with 0.02 and 20 with 0.1.
    const float k = locationDeferred && hardwareOrNotPlaying ? 0.02f : 0.1f;
    return minDistance / k;
}

float coneFactor(float angle, float halfInsideAngle, float halfOutsideAngle, float insideGain, float outsideGain)
{
    if (angle <= halfInsideAngle)
        return insideGain;
    if (angle > halfOutsideAngle)
        return outsideGain;
    // Here halfInsideAngle < angle <= halfOutsideAngle, so the span is positive.
    return insideGain + (outsideGain - insideGain) * (angle - halfInsideAngle) / (halfOutsideAngle - halfInsideAngle);
}

float distanceFactor(float distance, float minDistance, float maxDistance)
{
    if (distance <= minDistance)
        return 1.0f;
    if (distance >= maxDistance)
        return maxDistance > 0.0f ? minDistance / maxDistance : 0.0f;
    return minDistance / distance;
}

float audibleGain(const AudibilityInput& in)
{
    const float distance = in.hasPosition ? std::sqrt(in.x * in.x + in.y * in.y + in.z * in.z) : 0.0f;
    float cone = in.volume;
    if (distance > 0.0f) {
        // Rounding can push the ratio just past 1, where acos would return NaN.
        const float c = std::clamp(in.z / distance, -1.0f, 1.0f);
        cone = coneFactor(std::acos(c), in.coneInsideAngle * 0.5f, in.coneOutsideAngle * 0.5f, in.volume,
                          in.coneOutsideVolume);
    }
    return cone * distanceFactor(distance, in.minDistance, in.maxDistance);
}

} // namespace Tk3D
