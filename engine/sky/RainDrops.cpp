/*
 * Turns random places in a unit cube into streak quads that face the camera. Nothing is kept
 * between frames: the fall follows from the clock alone. rainFrame first works out what the drops
 * share, and needs a density above 0 because it divides by it; writeRainQuads then places each
 * drop through rainDropPosition and gives it its width.
 */
#include "engine/sky/RainDrops.h"

#include <cmath>

#include "engine/core/Random.h"
#include "engine/sky/Weather.h"

namespace Tk3D {

namespace {

// 1/32767: a draw of the generator to 0..1.
constexpr float kRainDrawScale = 3.05185094e-05f;

float fractionOf(float v)
{
    // Floor, unlike truncation, also wraps negatives upwards: -0.25 gives 0.75, so drops re-enter
    // correctly on either side.
    return v - std::floor(v);
}

// The part of a vector's cross product that is too small to give a direction: drops this close
// to the streak's line through the camera have no width.
constexpr float kParallelSineSquared = 1e-12f;

} // namespace

bool weatherHasRain(const CWeather& weather)
{
    return weather.rainTexture && weather.rainDensity > 0.0f;
}

std::vector<CVector3f> makeRainDrops(std::size_t count)
{
    std::vector<CVector3f> drops(count);
    for (CVector3f& p : drops) {
        p.z = float(nextRandom()) * kRainDrawScale;
        p.y = float(nextRandom()) * kRainDrawScale;
        p.x = float(nextRandom()) * kRainDrawScale;
    }
    return drops;
}

float rainCubeEdge(std::size_t count, float density)
{
    // For example, 6000 drops at a density of 0.006 fill 1,000,000 cubic units, an edge of 100.
    return std::cbrt(float(count) / density);
}

CVector3f rainStreak(const CVector3f& velocity, int32_t blurMs, float dropSize)
{
    const CVector3f blur = velocity * (float(blurMs) * 0.001f);
    const float blurLength = blur.length();
    // Negated so that a NaN length is caught along with 0.
    if (!(blurLength > 0.0f) || !std::isfinite(blurLength))
        return {0.0f, -dropSize, 0.0f};
    // A blur 3 long with a drop size of 1 becomes a streak 4 long.
    return blur + blur * (dropSize / blurLength);
}

CRainFrame rainFrame(const CWeather& weather, std::size_t dropCount, const CVector3f& camera,
                     const CVector3f& nodeVelocity, float seconds)
{
    CRainFrame f;
    f.camera = camera;
    f.edge = rainCubeEdge(dropCount, weather.rainDensity);
    // Measured in cube edges. The camera is subtracted here and added back in rainDropPosition,
    // which keeps a drop still in the world while the camera moves.
    f.drift = (weather.rainSpeed * seconds - camera) / f.edge;
    f.streak = rainStreak(weather.rainSpeed + nodeVelocity, weather.rainBlurTime, weather.rainDropSize);
    const float length = f.streak.length();
    f.alpha = length > 0.0f ? weather.rainColor.w * weather.rainDropSize / length : 0.0f;
    return f;
}

CVector3f rainDropPosition(const CVector3f& p, const CRainFrame& frame)
{
    const CVector3f q{fractionOf(p.x + frame.drift.x) - 0.5f, fractionOf(p.y + frame.drift.y) - 0.5f,
                      fractionOf(p.z + frame.drift.z) - 0.5f};
    return frame.camera + q * frame.edge;
}

void writeRainQuads(const CVector3f* drops, std::size_t count, const CRainFrame& frame, float dropSize,
                    CRainVertex* out)
{
    const CVector3f L = frame.streak;
    const float streakSquared = L.lengthSquared();
    for (std::size_t i = 0; i < count; ++i) {
        const CVector3f P = rainDropPosition(drops[i], frame);
        const CVector3f q = P - frame.camera;
        const CVector3f across = q.cross(L);
        const float acrossSquared = across.lengthSquared();
        CVector3f W;
        // The squared cross product is |q|²|L|² times the squared sine, so this tests the angle at
        // any scale. The strict comparison also rejects a drop exactly at the camera, where both
        // sides are 0.
        if (acrossSquared > kParallelSineSquared * q.lengthSquared() * streakSquared && std::isfinite(acrossSquared))
            W = across * (dropSize / std::sqrt(acrossSquared));
        const CVector3f PW = P + W;
        const CVector3f PWL = PW + L;
        const CVector3f PL = P + L;
        CRainVertex* v = out + 4 * i;
        v[0] = {P.x, P.y, P.z, 1.0f, 1.0f};
        v[1] = {PW.x, PW.y, PW.z, 1.0f, 0.0f};
        v[2] = {PWL.x, PWL.y, PWL.z, 0.0f, 0.0f};
        v[3] = {PL.x, PL.y, PL.z, 0.0f, 1.0f};
    }
}

} // namespace Tk3D
