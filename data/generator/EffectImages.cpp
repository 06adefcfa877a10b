#include "data/generator/EffectImages.h"

#include <algorithm>
#include <cmath>

#include "data/generator/MeshData.h"

namespace Tk3D::PoolData {

namespace {

// The distance of a texel's centre from the image's centre, in half sizes (0 centre, 1 edge).
float radiusOf(uint32_t x, uint32_t y, uint32_t size)
{
    const float half = float(size) / 2;
    const float dx = (float(x) + 0.5f - half) / half, dy = (float(y) + 0.5f - half) / half;
    return std::sqrt(dx * dx + dy * dy);
}

uint32_t byteOf(float v)
{
    return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

uint32_t argb(float a, float r, float g, float b)
{
    return (byteOf(a) << 24) | (byteOf(r) << 16) | (byteOf(g) << 8) | byteOf(b);
}

} // namespace

uint32_t sunFlareTexel(uint32_t x, uint32_t y, uint32_t size)
{
    // The flare is added to the frame through the device's default alpha test (alpha 0x60 and
    // up): a glow fading in its alpha would end in a hard ring where the alpha drops below that.
    // The glow is in the colour alone, the alpha opaque.
    const float glow = std::pow(std::max(0.0f, 1.0f - radiusOf(x, y, size)), 4.0f);
    return argb(1, glow, glow, glow);
}

uint32_t waterNormalTexel(uint32_t x, uint32_t y, uint32_t z, uint32_t size, uint32_t depth)
{
    const float u = 2 * kPi * float(x) / float(size), v = 2 * kPi * float(y) / float(size);
    const float w = 2 * kPi * float(z) / float(depth);
    const float nx = 0.25f * std::cos(u + w), ny = 0.25f * std::cos(v - w);
    const float length = std::sqrt(nx * nx + ny * ny + 1.0f);
    return argb(1, 0.5f + 0.5f * nx / length, 0.5f + 0.5f * ny / length, 0.5f + 0.5f / length);
}

uint32_t aimSpotTexel(uint32_t x, uint32_t y, uint32_t size)
{
    // The image spans less than a ball's diameter, about a dozen pixels in a match's usual view: a
    // solid disc reads there where a thin ring does not. Its edges are smoothed over a texel.
    const float r = radiusOf(x, y, size);
    const float texel = 2.0f / float(size);
    const float alpha = std::clamp((0.9f - r) / texel + 0.5f, 0.0f, 1.0f);
    const float red = std::clamp((0.68f - r) / texel + 0.5f, 0.0f, 1.0f); // 0 on the rim
    return argb(alpha, 0.35f + 0.65f * red, 0.02f + 0.1f * red, 0.02f + 0.08f * red);
}

uint32_t ballShadowTexel(uint32_t x, uint32_t y, uint32_t size)
{
    // A soft contact shadow: dark under the ball (the inner third of the image), fading smoothly
    // to nothing just inside the rim.
    const float r = radiusOf(x, y, size);
    const float fade = std::clamp((0.95f - r) / 0.6f, 0.0f, 1.0f);
    const float shade = 0.7f * fade * fade * (3.0f - 2.0f * fade);
    return argb(shade, 0, 0, 0);
}

} // namespace Tk3D::PoolData
