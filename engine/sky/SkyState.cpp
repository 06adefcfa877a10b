/*
 * Turns a weather and a sun angle into what the sky draws. deriveSkyState reduces the angle to one
 * time-of-day factor and blends the weather's colours with it; the resulting CSkyState then feeds
 * skyColor, the star selection and the fog. gradientFactor serves three ends: the time of day from
 * the sun's height, the haze-to-sky mix of a direction, and the tint of a star from its own
 * height. The functions keep no state between calls.
 */
#include "engine/sky/SkyState.h"

#include <algorithm>
#include <cmath>

#include "engine/core/ColourBytes.h"
#include "engine/noise/Noise.h"
#include "engine/text/StructuredDataText.h"

namespace Tk3D {

namespace {

constexpr float kTwoOverPi = 0.636619772f;

// Sunset is the pivot of both halves, so the colour is continuous at t = 0; t = -0.25 gives three
// quarters sunset and one quarter night.
CVector3f blendTriple(const CVector3f& day, const CVector3f& sunset, const CVector3f& night, float t)
{
    if (t >= 0.0f)
        return sunset + (day - sunset) * t;
    return sunset + (night - sunset) * -t;
}

float largestChannel(const CVector3f& c)
{
    return std::max(c.x, std::max(c.y, c.z));
}

CVector3f normalisedOr(const CVector3f& v, const CVector3f& fallback)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(length > 1e-6f))
        return fallback; // looking straight up or down: the blend below gives this axis no weight
    return v * (1.0f / length);
}

} // namespace

float gradientFactor(float x, float p)
{
    // Outside 0..pi (a star file's elevation past 90 degrees) the nearer end holds: a negative
    // base would give no number for a fractional power.
    x = std::clamp(x, 0.0f, kSkyPi);
    // Both branches give 0 at pi/2, so the curve has no step there. With p = 2, x = pi/4 gives 1 -
    // 0.5^2 = 0.75, while x = 3pi/4 gives (0.5^2)^2 - 1 = -0.9375.
    if (x < kSkyHalfPi)
        return 1.0f - std::pow(x * kTwoOverPi, p);
    return std::pow(std::pow((kSkyPi - x) * kTwoOverPi, p), p) - 1.0f;
}

CVector3f blendDaytime(const CDaytimeColor& colour, float t)
{
    return blendTriple(colour.day, colour.sunset, colour.night, t);
}

float blendDaytime(const CVector3f& dayDuskNight, float t)
{
    if (t >= 0.0f)
        return dayDuskNight.y + (dayDuskNight.x - dayDuskNight.y) * t;
    return dayDuskNight.y + (dayDuskNight.z - dayDuskNight.y) * -t;
}

CSkyState deriveSkyState(const CWeather& weather, float sunAngle)
{
    CSkyState s;
    s.sunAngle = sunAngle;
    s.sunDirection = CMatrix::rotationX(kSkyHalfPi) * CMatrix::rotationZ(sunAngle);
    s.hazeGradientPower = weather.hazeGradientPower;
    s.sunGradientPower = weather.sunGradientPower;
    s.sunHazeGradientPower = weather.sunHazeGradientPower;
    const float t = gradientFactor(std::fabs(sunAngle), weather.hazeGradientPower);
    s.dayFactor = t;
    s.clouds = blendDaytime(weather.clouds, t);
    s.haze = blendDaytime(weather.haze, t);
    s.sky = blendDaytime(weather.sky, t);
    s.sunGlow = blendDaytime(weather.sunGlow, t);
    s.sunDisk = blendDaytime(weather.sunDisk, t);
    s.ambientLight = blendDaytime(weather.ambientLight, t);
    s.sunLight = blendDaytime(weather.sunLight, t);
    s.sunDiskSize = blendDaytime(weather.sunDiskSize, t);
    s.nightFade = nightFade(sunAngle, weather.starFactor);
    return s;
}

CVector3f skyColor(const CSkyState& state, float x, float y)
{
    const float t = gradientFactor(std::min(x, kSkyHalfPi), state.hazeGradientPower);
    const CVector3f base = state.haze + (state.sky - state.haze) * t;
    // The exponent runs from the haze power at the horizon (t = 0) to the sun power at the zenith
    // (t = 1).
    const float e = state.sunHazeGradientPower + t * (state.sunGradientPower - state.sunHazeGradientPower);
    // The factor is 1 / (2 pi): the glow has full weight at the sun (y = 0), and opposite it (y =
    // pi) the base of the power is still 0.5, so some glow remains all round the sky.
    const float s = std::pow(1.0f - y * 0.159154937f, e);
    return base + (state.sunGlow - base) * s;
}

float nightFade(float sunAngle, float starFactor)
{
    // The constants are 75 degrees and 1 / (30 degrees). A sun at 90 degrees gives w = 0.5, and
    // with a star factor of 2 the result is 0.1 x 0.25 / 1.0 = 0.025.
    const float w = std::clamp((std::fabs(sunAngle) - 1.30899692f) * 1.9098593f, 0.0f, 1.0f);
    return 0.1f * w * w / (0.3f * starFactor + 0.4f);
}

uint8_t moonAlphaByte(float k)
{
    return colourChannelByte(10.0f * k);
}

std::vector<CStar> readStarList(CStructuredDataText& text)
{
    std::vector<CStar> stars;
    while (text.state() != CStructuredDataText::kNone) {
        float v[3];
        text.readVector3Section(v);
        stars.push_back({v[0], v[1], v[2]});
    }
    return stars;
}

void selectVisibleStars(const std::vector<CStar>& stars, const CWeather& weather, const CSkyState& state,
                        float moonAngle, std::vector<CStar>& visible)
{
    visible.clear();
    const float k = state.nightFade;
    for (const CStar& star : stars) {
        const float x = star.azimuth * kSkyDegree;
        const float y = star.elevation * kSkyDegree;
        // The star's own angle from the zenith stands in for the sun's, so a star overhead is
        // tinted by the day disk colour and one near the horizon by the sunset colour.
        const float h = gradientFactor(kSkyHalfPi - y, state.hazeGradientPower);
        const float m = largestChannel(blendDaytime(weather.sunDisk, h));
        const float b = 25.0f * k * m * m * std::sqrt(star.brightness);
        const bool behindMoon = std::fabs(x - kSkyPi) <= kSkyTwoDegrees && std::fabs(y - moonAngle) <= kSkyTwoDegrees;
        // Written so that a NaN (a negative intensity) fails every test.
        if (y > 0.0f && b > 0.05f && !behindMoon)
            visible.push_back({x, y, b});
    }
}

CVector3f starDirection(const CStar& s)
{
    return {std::cos(s.azimuth) * std::cos(s.elevation), std::sin(s.elevation),
            std::sin(s.azimuth) * std::cos(s.elevation)};
}

uint8_t starTwinkleAlpha(const CStar& s, float seconds)
{
    // The position shifts the noise argument, so stars at different places generally do not
    // brighten and dim together.
    const float n = noise1(53.0f * s.elevation + 7.0f * s.azimuth + seconds);
    return colourChannelByte((n + 0.5f) * s.brightness);
}

CMatrix skyDomeTurn(float sunAngle)
{
    // The images put the sun at azimuth 0 for either sign of the angle; half a turn about Y moves
    // it to the opposite side without changing any height.
    return sunAngle >= 0.0f ? CMatrix::rotationY(kSkyPi) : CMatrix();
}

CVector3f skyFogColour(const CSkyState& state, const CMatrix* cameraToNode, const CMatrix& domeTurn,
                       bool environmentMapPass)
{
    const float a = std::fabs(state.sunAngle);
    const CVector3f c1 = skyColor(state, kSkyHalfPi, kSkyHalfPi - a);
    const CVector3f c2 = skyColor(state, kSkyHalfPi, kSkyHalfPi + a);
    // This comes to three quarters of c2, the horizon away from the sun, and one quarter of c1,
    // the horizon below it.
    CVector3f fog = (c2 + (c1 + c2) * 0.5f) * 0.5f;
    if (environmentMapPass)
        return fog;

    const CVector3f ahead(0.0f, 0.0f, 1.0f);
    CVector3f f = ahead, fz = ahead;
    if (cameraToNode) {
        const CVector3f forward((*cameraToNode)(2, 0), (*cameraToNode)(2, 1), (*cameraToNode)(2, 2));
        f = normalisedOr(CVector3f(forward.x, 0.0f, forward.z), ahead);
        fz = normalisedOr(forward, ahead);
    }
    CMatrix undo;
    if (!domeTurn.inverse(undo))
        undo = CMatrix();
    f = undo.transformNormal(f);
    fz = undo.transformNormal(fz);
    // In the unturned dome the sun's direction is (sin a, cos a, 0) and f is level, so their dot
    // product is sin a times f.x. The clamp keeps a rounding excess over 1 from making acos return
    // NaN.
    const float cosine = std::clamp(std::sin(a) * f.x, -1.0f, 1.0f);
    const CVector3f c4 = skyColor(state, kSkyHalfPi, std::acos(cosine));
    // The squared vertical part of the view: 0 for a level camera, which takes c4 alone, 0.25 at a
    // pitch of 30 degrees, and 1 straight up or down, where only the average fog is left.
    const float w = fz.y * fz.y;
    return c4 * (1.0f - w) + fog * w;
}

} // namespace Tk3D
