/*
 * Computes the sky images texel by texel into memory the caller supplies, with the pitch counted
 * in texels, not bytes. For the dome, zenith and nadir each texel becomes a direction, whose
 * colour skyColor gives from its zenith angle and its angle to the sun. These mappings mirror the
 * texture coordinates in SkyGeometry.cpp, so the two must change together. The sun image is
 * instead a round fade of the disk colour.
 */
#include "engine/sky/SkyImageTexels.h"

#include <algorithm>
#include <cmath>

namespace Tk3D {

namespace {

constexpr float kTwoPi = 6.28318531f;
constexpr float kQuarterPi = 0.785398185f;
constexpr float kNadirZenithAngle = 1.65806281567f; // 95 degrees

// The low 8 bits of the nearest integer to x; a value that is not a number (or below 0) gives 0.
uint8_t lowByteOfNearest(double x)
{
    if (!(x >= 0.0))
        return 0;
    // Keeps infinity and huge values within int64_t, where the cast is defined. 1e9 is 0x3B9ACA00,
    // so they all give 0.
    if (x > 1e9)
        x = 1e9;
    // The mask wraps, it does not saturate: 256 gives 0. A caller that wants saturation clamps
    // first, as skyTexelByte does.
    return uint8_t(int64_t(std::floor(x + 0.5)) & 0xFF);
}

uint32_t opaqueTexel(uint8_t r, uint8_t g, uint8_t b)
{
    return 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}

uint32_t skyTexel(const CSkyState& s, float theta, float phi, float sunAngle)
{
    const float cosine = std::cos(theta) * std::cos(sunAngle) + std::sin(theta) * std::sin(sunAngle) * std::cos(phi);
    // Rounding can push the cosine just past 1 when looking straight at the sun, and acos would
    // then return NaN.
    const float d = std::acos(std::clamp(cosine, -1.0f, 1.0f));
    const CVector3f c = skyColor(s, theta, d);
    return opaqueTexel(skyTexelByte(c.x), skyTexelByte(c.y), skyTexelByte(c.z));
}

// Azimuth of a column of the dome and nadir images: 124 columns once round, the last three
// repeating column 123.
float columnAzimuth(uint32_t x, uint32_t width)
{
    const float span = float(width) - 4.0f;
    // At width 128, column 124 still takes the first branch: 124.5/124 of a turn is column 0
    // again, so filtering at the band's last u, 124/128, closes the seam.
    const float column = x + 4 <= width ? float(x) + 0.5f : float(width) - 4.5f;
    return column * kTwoPi / span;
}

void fillDome(const CSkyState& s, float a, uint32_t w, uint32_t h, uint32_t* texels, uint32_t pitch)
{
    for (uint32_t y = 0; y < h; ++y) {
        // Rows are 90/32 = 2.8125 degrees apart, with row 16 on the horizon. Row 0 is exactly 45
        // degrees at its centre, which is why bandV adds 1/64.
        const float theta = kQuarterPi + float(y) * kSkyHalfPi / float(h);
        for (uint32_t x = 0; x < w; ++x)
            texels[y * pitch + x] = skyTexel(s, theta, columnAzimuth(x, w), a);
    }
}

void fillZenith(const CSkyState& s, float a, uint32_t w, uint32_t h, uint32_t* texels, uint32_t pitch)
{
    for (uint32_t y = 0; y < h; ++y) {
        const float Y = 2.0f * float(y) / float(h - 1) - 1.0f;
        for (uint32_t x = 0; x < w; ++x) {
            const float X = 2.0f * float(x) / float(w - 1) - 1.0f;
            float theta = 0.0f, phi = 0.0f;
            // The larger coordinate gives the zenith angle, the ratio the azimuth within its
            // quarter. X = 0.5, Y = 1 gives 45 and 90 - 22.5 = 67.5 degrees. X = Y = 0 enters
            // neither inner branch and stays at the zenith, avoiding 0/0.
            if (std::fabs(X) <= std::fabs(Y)) {
                if (Y > 0.0f) {
                    theta = Y * kQuarterPi;
                    phi = kSkyHalfPi - (X / Y) * kQuarterPi;
                } else if (Y < 0.0f) {
                    theta = -Y * kQuarterPi;
                    phi = 4.71238899f - (X / Y) * kQuarterPi;
                }
            } else if (X > 0.0f) {
                theta = X * kQuarterPi;
                phi = (Y / X) * kQuarterPi;
            } else {
                theta = -X * kQuarterPi;
                phi = kSkyPi + (Y / X) * kQuarterPi;
            }
            texels[y * pitch + x] = skyTexel(s, theta, phi, a);
        }
    }
}

void fillNadir(const CSkyState& s, float a, uint32_t w, uint32_t* texels)
{
    // Only one row is written, whatever the height; its 95 degrees lie close to ring A's 94.6.
    for (uint32_t x = 0; x < w; ++x)
        texels[x] = skyTexel(s, kNadirZenithAngle, columnAzimuth(x, w), a);
}

void fillSun(const CSkyState& s, uint32_t w, uint32_t h, uint32_t* texels, uint32_t pitch)
{
    // The rim's share of the radius: a disk size of 2 degrees gives 0.5.
    const float q = kSkyTwoDegrees / (s.sunDiskSize + kSkyTwoDegrees);
    for (uint32_t y = 0; y < h; ++y) {
        const float Y = 2.0f * float(y) / float(h - 1) - 1.0f;
        for (uint32_t x = 0; x < w; ++x) {
            const float X = 2.0f * float(x) / float(w - 1) - 1.0f;
            // Distance inwards from the circle's edge: 1 at the centre, below 0 in the corners,
            // which turn black.
            const float u = 1.0f - std::sqrt(X * X + Y * Y);
            float v;
            if (u < 0.0f)
                v = 0.0f;
            else if (u > q)
                v = 1.0f;
            else
                v = 0.5f - 0.5f * std::cos(kSkyPi * u / q);
            // Taking off just under a half turns the rounding into truncation: 127.5 gives 127,
            // while an exact 255 stays 255.
            auto channel = [v](float c) { return lowByteOfNearest(255.0 * double(c) * double(v) - 0.49999988); };
            texels[y * pitch + x] = opaqueTexel(channel(s.sunDisk.x), channel(s.sunDisk.y), channel(s.sunDisk.z));
        }
    }
}

} // namespace

// SkyGeometry.cpp depends on these sizes: its 1/64 is half a texel of 32.
CSkyImageSize skyImageSize(SkyImageKind kind)
{
    switch (kind) {
    case SkyImageKind::Dome:
        return {128, 32};
    case SkyImageKind::Nadir:
        return {128, 1};
    case SkyImageKind::Zenith:
    case SkyImageKind::Sun:
        break;
    }
    return {32, 32};
}

uint8_t skyTexelByte(float c)
{
    // Only the top needs a clamp: negatives and NaN pass through min and become 0 in
    // lowByteOfNearest.
    return lowByteOfNearest(255.0 * double(std::min(c, 1.0f)));
}

void fillSkyImageTexels(SkyImageKind kind, const CSkyState& state, uint32_t width, uint32_t height, uint32_t* texels,
                        uint32_t pitch)
{
    if (width == 0 || height == 0)
        return;
    // Angles a and -a give identical images.
    const float a = std::fabs(state.sunAngle);
    switch (kind) {
    case SkyImageKind::Dome:
        fillDome(state, a, width, height, texels, pitch);
        break;
    case SkyImageKind::Zenith:
        // The filler divides by width - 1 and height - 1; an image one texel wide or high is left
        // unwritten.
        if (width > 1 && height > 1)
            fillZenith(state, a, width, height, texels, pitch);
        break;
    case SkyImageKind::Nadir:
        fillNadir(state, a, width, texels);
        break;
    case SkyImageKind::Sun:
        if (width > 1 && height > 1)
            fillSun(state, width, height, texels, pitch);
        break;
    }
}

} // namespace Tk3D
