#include "data/generator/TableImages.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "data/generator/MeshData.h"
#include "engine/noise/Noise.h"

namespace Tk3D::PoolData {

namespace {

float mix(float a, float b, float t)
{
    return a + (b - a) * t;
}

CColour mixColour(const CColour& a, const CColour& b, float t)
{
    return {mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t)};
}

CColour scaled(const CColour& c, float k)
{
    return {c.r * k, c.g * k, c.b * k};
}

// Noise that repeats over the image: `cellsU` x `cellsV` lattice cells per image (powers of two
// up to 256), at texture coordinates u, v in [0, 1); `layer` picks an independent field.
float tiledNoise(float u, float v, int cellsU, int cellsV, float layer = 0.5f)
{
    return noise3Periodic(u * float(cellsU), v * float(cellsV), layer, cellsU - 1, cellsV - 1, 255);
}

// Fractal sum of tiledNoise over `octaves`, each twice as fine and half as strong; about -1..1.
float tiledFractal(float u, float v, int cellsU, int cellsV, int octaves, float layer)
{
    float sum = 0, weight = 1, total = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += weight * tiledNoise(u, v, cellsU << o, cellsV << o, layer + float(o) * 7.0f);
        total += weight;
        weight *= 0.5f;
    }
    return 2.0f * sum / total;
}

CImage paint(uint32_t size, const std::function<CColour(float u, float v)>& colour)
{
    CImage image{size, size, {}};
    image.pixels.resize(size_t(size) * size);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            const float u = (float(x) + 0.5f) / float(size), v = (float(y) + 0.5f) / float(size);
            image.pixels[size_t(y) * size + x] = packColour(colour(u, v));
        }
    return image;
}

// A thread's cross-section: 1 on its crown, falling off to its sides (t in [0, 1) across it).
float threadProfile(float t)
{
    const float s = std::sin(kPi * t);
    return std::sqrt(std::max(0.0f, s));
}

} // namespace

CColour colourOf(uint32_t argb)
{
    return {float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f, float(argb & 0xFF) / 255.0f};
}

uint32_t packColour(const CColour& c)
{
    const auto byte = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return 0xFF000000 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

CImage paintCloth(uint32_t size)
{
    // 128 threads each way per image: a plain weave, warp over weft on alternate crossings.
    constexpr int kThreads = 128;
    return paint(size, [](float u, float v) {
        const float tu = u * kThreads, tv = v * kThreads;
        const int column = int(tu), row = int(tv);
        const bool warpOver = ((column + row) & 1) == 0;
        const float across = warpOver ? tu - float(column) : tv - float(row);
        const float along = warpOver ? tv - float(row) : tu - float(column);
        // The upper thread's crown, dipping where it goes under at the ends of its float.
        const float crown = threadProfile(across) * (0.75f + 0.25f * std::sin(kPi * along));
        const float fibres = tiledNoise(u, v, 256, 16, warpOver ? 1.5f : 2.5f);
        const float mottle = tiledFractal(u, v, 4, 4, 3, 9.5f);
        const float k = 0.8f + 0.14f * crown + 0.05f * fibres + 0.07f * mottle;
        return CColour{k, k, k * 0.97f};
    });
}

CImage paintWood(uint32_t size)
{
    const CColour early{0.46f, 0.2f, 0.085f}, late{0.3f, 0.115f, 0.045f};
    return paint(size, [&](float u, float v) {
        // Growth rings run along u; noise bends them a little, so that they drift across the
        // board in long flames.
        const float warp = tiledFractal(u, v, 2, 4, 3, 20.5f);
        const float rings = (v + 0.05f * warp) * 32.0f;
        const float ring = rings - std::floor(rings);
        // Wide early wood, a narrower, darker late band with soft edges.
        const float band = std::clamp(1.0f - std::fabs(ring - 0.75f) / 0.2f, 0.0f, 1.0f);
        CColour c = mixColour(early, late, band * band * (3 - 2 * band));
        // Fine lines along the grain, pores and a gentle figure across it.
        const float lines = tiledNoise(u, v, 4, 256, 31.5f);
        const float pores = tiledNoise(u, v, 64, 256, 35.5f);
        const float figure = tiledFractal(u, v, 4, 2, 2, 50.5f);
        const float k = 1.0f + 0.16f * lines + 0.06f * pores + 0.07f * figure;
        return scaled(c, k);
    });
}

CImage paintLeather(uint32_t size)
{
    const CColour leather{0.2f, 0.11f, 0.06f};
    return paint(size, [&](float u, float v) {
        // Pebbles: the ridges between cells of fine noise are darker.
        const float pebble = std::fabs(tiledNoise(u, v, 32, 32, 60.5f)) * 2.0f;
        const float grain = tiledFractal(u, v, 8, 8, 3, 70.5f);
        const float k = 0.7f + 0.35f * std::min(1.0f, pebble * 1.6f) + 0.12f * grain;
        return scaled(leather, k);
    });
}

CImage paintPearl(uint32_t size)
{
    return paint(size, [](float u, float v) {
        const float shimmer = tiledFractal(u, v, 2, 2, 2, 80.5f);
        return CColour{0.94f + 0.04f * shimmer, 0.93f, 0.88f - 0.04f * shimmer};
    });
}

} // namespace Tk3D::PoolData
