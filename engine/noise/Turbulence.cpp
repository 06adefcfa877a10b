/*
 * Adds octaves of noise while the halving frequency is at least 1, dividing each by its frequency
 * so that finer detail counts less, and maps the periodic sum to a cloud density.
 */
#include "engine/noise/Turbulence.h"

#include <algorithm>
#include <cmath>

#include "engine/noise/Noise.h"

namespace Tk3D {

namespace {

// The frequency a sum starts from: an infinite one would never halve below 1.
float startFrequency(float frequency)
{
    return std::isfinite(frequency) ? frequency : 0.0f;
}

} // namespace

float turbulence(const CVector3f& p, float frequency)
{
    float sum = 0.0f;
    for (float f = startFrequency(frequency); f >= 1.0f; f *= 0.5f)
        sum += std::fabs(noise3(p * f)) / f;
    return sum;
}

float periodicTurbulence2(float x, float y, float frequency)
{
    float sum = 0.0f;
    int32_t period = kNoiseLattice;
    for (float f = startFrequency(frequency); f >= 1.0f; f *= 0.5f) {
        sum += noise2Periodic(x * f, y * f, period - 1) / f;
        // Halving the period with the frequency keeps a move of 256 a whole number of periods:
        // from frequency 4 the masks are 255, 127 and 63.
        period = std::max(period >> 1, 1);
    }
    return clampf(sum, -1.0f, 1.0f);
}

float coverCurve(float x, float y, float frequency, float cover, float sharpness)
{
    const float t = periodicTurbulence2(x, y, frequency);
    const float a = cover - (t + 1.0f) * 0.5f;
    // A negative a is clamped to 0, which makes the power 1 and the density 0: cover 0.45 with t 0
    // gives a = -0.05.
    const float d = std::pow(sharpness, std::max(a, 0.0f));
    return (1.0f - d) / (1.0f - std::pow(sharpness, cover));
}

} // namespace Tk3D
