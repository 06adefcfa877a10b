#include "engine/sky/CloudField.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/core/Random.h"
#include "engine/render/DepthSort.h"
#include "engine/sky/CloudCap.h"
#include "engine/sky/Weather.h"

namespace Tk3D {

namespace {

constexpr float kCloudHeightSpread = 250.0f;
constexpr float kCloudSqrt3 = 1.7320508f;
constexpr float kCloudHeightDrawScale = 6.10370189e-05f; // 2 / 32767
constexpr float kCloudCellBias = 0.49999988f;
constexpr float kCloudAlphaCutoff = 0.01f;

int32_t wrappedCell(int32_t cell, int32_t low, int32_t n)
{
    const int32_t high = low + n;
    if (cell < low)
        return cell + ((low - cell - 1) / n + 1) * n;
    if (cell >= high)
        return cell - ((cell - high) / n + 1) * n;
    return cell;
}

} // namespace

int32_t cloudCellExponent(float r)
{
    const uint32_t bits = std::bit_cast<uint32_t>(r);
    const int32_t exponent = int32_t((bits >> 23) & 0xFF) - 127;
    return (bits & 0x7FFFFF) == 0 ? exponent : exponent + 1;
}

bool weatherHasCloudParticles(const CWeather& weather)
{
    return weather.metaballTexture && weather.textureVariants[0] >= 1 && weather.textureVariants[1] >= 1 &&
           weather.metaballRadius[0] > 0.0f && weather.metaballRadius[1] > 0.0f && weather.densityExponent >= 0 &&
           weather.densityExponent <= kMaxWeatherDensityExponent;
}

CCloudFieldLayout cloudFieldLayout(const CWeather& weather)
{
    CCloudFieldLayout layout;
    layout.horizontalRadius = weather.metaballRadius[0];
    layout.verticalRadius = weather.metaballRadius[1];
    layout.radius = std::max(layout.horizontalRadius, layout.verticalRadius);
    layout.cellExponent = cloudCellExponent(layout.radius);
    layout.densityExponent = weather.densityExponent;
    layout.cellSize = std::ldexp(1.0f, layout.cellExponent);
    layout.cellsAcross = int32_t(1) << (weather.densityExponent + 5);
    layout.columns = weather.textureVariants[0];
    layout.rows = weather.textureVariants[1];
    return layout;
}

int32_t cloudCellOf(float v, float cellSize)
{
    return int32_t(std::lrint(v / cellSize - kCloudCellBias));
}

std::vector<CCloudParticle> buildCloudField(const CWeather& weather)
{
    std::vector<CCloudParticle> field;
    if (!weatherHasCloudParticles(weather))
        return field;
    const CCloudFieldLayout layout = cloudFieldLayout(weather);
    const float size = layout.cellSize * float(layout.cellsAcross);
    const int32_t points = int32_t(std::lrint(size * kCloudSqrt3 / (2.0f * layout.radius)));
    const float step = size / float(points);
    const int32_t keepMask = (int32_t(1) << (2 * layout.densityExponent)) - 1;

    for (int32_t iz = 0; iz < points; ++iz) {
        const float z = float(iz) * step;
        for (int32_t ix = 0; ix < points; ++ix) {
            const float x = float(ix) * step;
            if ((nextRandom() & keepMask) != 0)
                continue;
            CCloudParticle p;
            p.local.y = (float(nextRandom()) * kCloudHeightDrawScale - 1.0f) * kCloudHeightSpread + kCloudHeight;
            p.cellX = cloudCellOf(x, layout.cellSize);
            p.cellZ = cloudCellOf(z, layout.cellSize);
            p.local.x = x - float(p.cellX) * layout.cellSize;
            p.local.z = z - float(p.cellZ) * layout.cellSize;
            p.column = nextRandom() % layout.columns;
            p.row = nextRandom() % layout.rows;
            field.push_back(p);
        }
    }
    return field;
}

void placeCloudField(CCloudParticle* particles, std::size_t count, const CCloudFieldLayout& layout,
                     const CVector3f& camera)
{
    const int32_t n = layout.cellsAcross;
    const int32_t lowX = cloudCellOf(camera.x, layout.cellSize) - n / 2;
    const int32_t lowZ = cloudCellOf(camera.z, layout.cellSize) - n / 2;
    for (std::size_t i = 0; i < count; ++i) {
        CCloudParticle& p = particles[i];
        p.cellX = wrappedCell(p.cellX, lowX, n);
        p.cellZ = wrappedCell(p.cellZ, lowZ, n);
        p.world = {float(p.cellX) * layout.cellSize + p.local.x, p.local.y,
                   float(p.cellZ) * layout.cellSize + p.local.z};
        p.toCamera = camera - p.world;
        p.distance = p.toCamera.length();
    }
    sortFarthestFirst(particles, count, [](const CCloudParticle& p) { return p.distance; });
}

float cloudFarLimit(const CCloudFieldLayout& layout, float farPlane)
{
    const float halfWindow = std::ldexp(1.0f, layout.cellExponent + layout.densityExponent + 4);
    return std::min(farPlane - 2.0f * layout.radius, halfWindow - layout.radius);
}

float cloudParticleAlpha(float distance, float radius, float farLimit)
{
    const float a = 0.5f * distance / radius - 0.5f;
    if (a <= 1.0f)
        return std::max(a, 0.0f);
    const float b = 2.0f * (farLimit - distance) / radius;
    return b <= 1.0f ? std::max(b, 0.0f) : 1.0f;
}

float cloudAltitudeFade(float cameraY, float r1)
{
    return std::clamp(2.0f - std::fabs(cameraY - kCloudHeight) / (r1 + kCloudHeightSpread), 0.0f, 1.0f);
}

CCloudLayers cloudLayers(float cameraY, float r1)
{
    CCloudLayers layers;
    const float upper = (kCloudHeight + 0.9f * r1 - cameraY) * 0.588f / r1;
    const float lower = (cameraY - (kCloudHeight - 0.8f * r1)) * 0.588f / r1;
    layers.upper = upper > 0.0f ? std::min(upper, 1.0f) : 0.0f;
    layers.lower = lower > 0.0f ? std::min(lower, 1.0f) : 0.0f;
    return layers;
}

std::size_t writeCloudQuads(const CCloudParticle* particles, std::size_t count, const CCloudFieldLayout& layout,
                            float farLimit, float fade, uint32_t rgb, CSkyVertex* out)
{
    const float cols = float(layout.columns), rows = float(layout.rows);
    std::size_t quads = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const CCloudParticle& p = particles[i];
        const float alpha = cloudParticleAlpha(p.distance, layout.radius, farLimit) * fade;
        if (!(alpha > kCloudAlphaCutoff))
            continue;
        const CVector3f o = p.toCamera;
        const CVector3f view = o / p.distance;
        // Right of the view about the vertical; straight above or below the camera any
        // horizontal direction faces it, so take x.
        CVector3f right = CVector3f{o.z, 0.0f, -o.x}.normalized();
        if (right.lengthSquared() == 0.0f)
            right = {1.0f, 0.0f, 0.0f};
        const CVector3f h = right * layout.horizontalRadius;
        const CVector3f u = view.cross(right) * layout.verticalRadius;
        const uint32_t colour = (uint32_t(std::llrint(double(std::min(alpha, 1.0f)) * 4278190080.0)) & 0xFF000000u) |
                                (rgb & 0x00FFFFFFu);
        const float u0 = float(p.column) / cols, u1 = float(p.column + 1) / cols;
        const float v0 = float(p.row) / rows, v1 = float(p.row + 1) / rows;
        const CVector3f a = p.world - h + u, b = p.world + h + u, c = p.world + h - u, d = p.world - h - u;
        CSkyVertex* v = out + 4 * quads;
        v[0] = {a.x, a.y, a.z, colour, u0, v0};
        v[1] = {b.x, b.y, b.z, colour, u1, v0};
        v[2] = {c.x, c.y, c.z, colour, u1, v1};
        v[3] = {d.x, d.y, d.z, colour, u0, v1};
        ++quads;
    }
    return quads;
}

} // namespace Tk3D
