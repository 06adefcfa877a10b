/*
 * Paints the sky and particle images from formulas, with no source pictures. skyImages() lists the
 * files and hands a painter to skyImage(), which calls it for each texel with coordinates between
 * 0 and 1. The painters work out colour and coverage, some of them from skyFractal()'s repeating
 * noise, and pack both through skyArgb().
 */
#include "data/generator/SkyImages.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "data/generator/MeshData.h"
#include "engine/noise/Noise.h"

namespace Tk3D::PoolData {

namespace {

uint32_t skyArgb(float r, float g, float b, float a)
{
    // The clamp keeps a value past 1, such as the clouds' blue of light * 1.02, from spilling into
    // the next channel's bits. Adding 0.5 rounds to nearest: 0.5 becomes 128.
    const auto channel = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return channel(a) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
}

CImage skyImage(uint32_t width, uint32_t height, const std::function<uint32_t(float, float)>& paint)
{
    CImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(size_t(width) * height);
    // Sampling at texel centres, 0.5/128 to 127.5/128 for 128 texels, keeps the step even across
    // the seam of a repeating image.
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            image.pixels[size_t(y) * width + x] = paint((float(x) + 0.5f) / float(width),
                                                        (float(y) + 0.5f) / float(height));
    return image;
}

// Noise of a few octaves repeating across the image, roughly within [-0.5, 0.5].
float skyFractal(float s, float t, int cells, int octaves, float seed)
{
    float sum = 0, amplitude = 1, total = 0;
    // cells - 1 serves as a wrap mask, so cells must start as a power of two up to 256, with at
    // least one octave, or total stays 0 for the division below.
    for (int o = 0; o < octaves && cells <= 256; ++o, cells *= 2, amplitude *= 0.5f) {
        sum += amplitude *
               noise3Periodic(s * float(cells), t * float(cells), seed + float(o), cells - 1, cells - 1, 255);
        total += amplitude;
    }
    return sum / total;
}

uint32_t cloudTexel(float s, float t, float seed, float shade)
{
    const float n = skyFractal(s, t, 4, 5, seed);
    // Noise below -0.08 is fully clear and above about 0.25 fully opaque.
    const float cover = std::clamp((n + 0.08f) * 3.0f, 0.0f, 1.0f);
    // At full cover, shade 1 darkens to 0.65 and shade 0.2 only to 0.93.
    const float light = 1.0f - shade * cover * 0.35f;
    return skyArgb(light, light, light * 1.02f, cover);
}

uint32_t moonTexel(float s, float t)
{
    const float x = s - 0.5f, y = t - 0.5f, r = std::hypot(x, y);
    // Alpha falls from 1 to 0 over 1/60 of the image, about two texels at 128, which softens the
    // rim.
    const float edge = std::clamp((0.46f - r) * 60.0f, 0.0f, 1.0f);
    float grey = 0.82f + skyFractal(s, t, 8, 4, 7.0f) * 0.25f;
    // Seas and craters: darker round patches, with bright rims on the craters.
    const struct {
        float x, y, r, depth;
    } patches[] = {{-0.12f, -0.08f, 0.16f, 0.16f},
                   {0.1f, 0.12f, 0.13f, 0.14f},
                   {0.16f, -0.18f, 0.07f, 0.12f},
                   {-0.2f, 0.2f, 0.05f, 0.1f},
                   {0.02f, -0.26f, 0.04f, 0.1f}};
    for (const auto& p : patches) {
        const float d = std::hypot(x - p.x, y - p.y) / p.r;
        if (d < 1)
            grey -= p.depth * (1 - d * d);
        else if (d < 1.15f)
            grey += 0.06f;
    }
    return skyArgb(grey, grey, grey * 0.97f, edge);
}

uint32_t puffsTexel(float s, float t)
{
    // Four puffs, one in each quarter: round ones above, stretched ones below.
    const int qx = s < 0.5f ? 0 : 1, qy = t < 0.5f ? 0 : 1;
    const float x = (s * 2 - float(qx)) - 0.5f, y = (t * 2 - float(qy)) - 0.5f;
    const float stretch = qy ? 0.55f : 1.0f;
    // In the lower row, distances across grow and distances down shrink, so the puff is narrow and
    // tall.
    const float r = std::hypot(x * (qy ? 1.0f / stretch : 1.0f), y * (qy ? stretch : 1.0f)) * 2.2f;
    const float n = skyFractal(s, t, 8, 3, 13.0f + float(qx));
    const float a = std::clamp(1.0f - r + n * 0.5f, 0.0f, 1.0f);
    return skyArgb(1, 1, 1, a * a);
}

uint32_t dropTexel(float s, float t)
{
    // At four texels wide this gives 0.25, 0.75, 0.75, 0.25.
    const float across = 1.0f - std::abs(s - 0.5f) * 2.0f;
    const float along = std::sin(t * kPi);
    return skyArgb(0.85f, 0.9f, 1.0f, across * along * 0.8f);
}

uint32_t particlePuffTexel(float s, float t)
{
    const float r = std::hypot(s - 0.5f, t - 0.5f) * 2.0f;
    const float a = std::clamp(1.0f - r, 0.0f, 1.0f);
    return skyArgb(1, 1, 1, a * a * (3 - 2 * a));
}

} // namespace

std::vector<CSkyImage> skyImages()
{
    std::vector<CSkyImage> images;
    images.push_back({"sky/moon.tga", skyImage(128, 128, moonTexel)});
    images.push_back(
        {"sky/clouds.tga", skyImage(128, 128, [](float s, float t) { return cloudTexel(s, t, 1.0f, 1.0f); })});
    // The same seed as above gives both cloud images identical cover; only the shading differs.
    images.push_back(
        {"sky/clouds_above.tga", skyImage(128, 128, [](float s, float t) { return cloudTexel(s, t, 1.0f, 0.2f); })});
    images.push_back({"sky/puffs.tga", skyImage(128, 128, puffsTexel)});
    images.push_back({"sky/drop.tga", skyImage(4, 32, dropTexel)});
    images.push_back({"Particles/puff.tga", skyImage(32, 32, particlePuffTexel)});
    return images;
}

} // namespace Tk3D::PoolData
