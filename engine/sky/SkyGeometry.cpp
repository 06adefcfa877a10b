/*
 * Builds the sky's meshes and places the sun and moon quads in arrays the caller supplies. The
 * fans reuse the positions of rings C and A with other texture coordinates, so band and caps meet
 * without a gap. The band's indices depend on the vertex order written here. Placing a quad sets
 * only positions and colours; its texture coordinates come from writeSkyDomeVertices or
 * writeMoonTexCoords. Writing the dome again collapses the sun quad, so placeSunQuad must follow
 * it.
 */
#include "engine/sky/SkyGeometry.h"

#include <algorithm>
#include <cmath>

#include "engine/sky/SkyState.h"

namespace Tk3D {

namespace {

constexpr float kU = 0.060546875f; // 7.75 of the dome image's 128 columns per sector
constexpr float kEdgeLow = 1.0f / 64.0f;
constexpr float kEdgeHigh = 63.0f / 64.0f;
// Four steps make 62/64, the whole way from kEdgeLow to kEdgeHigh.
constexpr float kSquareStep = 0.2421875f; // 31/128

// The radius is measured from the vertical axis, not from the camera: ring C, with radius equal to
// height, stands at 45 degrees, and ring A about 4.6 degrees below the horizon.
struct CRing {
    float radius, height;
};
constexpr CRing kRingA{25000.0f, -2000.0f};
constexpr CRing kRingB{21500.0f, 12500.0f};
constexpr CRing kRingC{17675.0f, 17675.0f};

CSkyVertex ringVertex(const CRing& ring, int i)
{
    const float phi = float(i) * (kSkyPi / 8.0f);
    CSkyVertex v{};
    v.x = ring.radius * std::cos(phi);
    v.y = ring.height;
    v.z = ring.radius * std::sin(phi);
    v.diffuse = kOpaqueWhite;
    return v;
}

// v of the band: the zenith angle of the vertex mapped from 45..135 degrees to 0..1, plus 1/64.
float bandV(const CSkyVertex& v)
{
    const float r = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Ring C, at 45 degrees, gets 1/64, and ring A, at about 94.6 degrees, gets about 0.57.
    return (std::acos(v.y / r) - kSkyPi / 4.0f) * (2.0f / kSkyPi) + kEdgeLow;
}

// Texture coordinates of zenith-fan vertex 52 + i on the border of the square [1/64, 63/64]^2.
void zenithSquareCoords(int i, float& u, float& v)
{
    // The walk starts in the middle of the high-u edge and meets corners at i = 2, 6, 10 and 14; i
    // = 2 gives u = 4 * 31/128 + 1/64 = 63/64. Vertex 16 closes the loop on vertex 0.
    if (i == 0 || i == 16) {
        u = kEdgeHigh, v = 0.5f;
    } else if (i == 1) {
        // Azimuth 22.5 degrees falls on texel 23.25 of 32, whose centre is 0.7421875. There
        // fillZenith has Y = 2 * 23.25 / 31 - 1 = 0.5, halfway to the corner.
        u = kEdgeHigh, v = 0.7421875f;
    } else if (i <= 5) {
        u = float(6 - i) * kSquareStep + kEdgeLow, v = kEdgeHigh;
    } else if (i <= 9) {
        u = kEdgeLow, v = float(10 - i) * kSquareStep + kEdgeLow;
    } else if (i <= 13) {
        u = float(i - 10) * kSquareStep + kEdgeLow, v = kEdgeLow;
    } else if (i == 14) {
        u = kEdgeHigh, v = kEdgeLow;
    } else {
        u = kEdgeHigh, v = 0.2578125f;
    }
}

CSkyVertex at(const CVector3f& p, uint32_t colour, float u, float v)
{
    return {p.x, p.y, p.z, colour, u, v};
}

// Four corners 100 units out along +x, `spread` to each side, in the corner order of the quads,
// turned by `m`.
void writeQuad(const CMatrix& m, float spread, uint32_t colour, CSkyVertex* quad)
{
    const CVector3f corners[4] = {{100.0f, spread, spread},
                                  {100.0f, spread, -spread},
                                  {100.0f, -spread, -spread},
                                  {100.0f, -spread, spread}};
    for (int i = 0; i < 4; ++i) {
        const CVector3f p = m.transformCoord(corners[i]);
        quad[i].x = p.x, quad[i].y = p.y, quad[i].z = p.z;
        quad[i].diffuse = colour;
    }
}

} // namespace

void writeSkyDomeVertices(CSkyVertex* out)
{
    for (int i = 0; i < int(kSkyRingVertices); ++i) {
        // Vertex 16 returns to the place of vertex 0 but has u = 0.96875 (124/128), so the last
        // sector does not run backwards through the image.
        const float u = float(i) * kU;
        CSkyVertex a = ringVertex(kRingA, i), b = ringVertex(kRingB, i), c = ringVertex(kRingC, i);
        a.u = b.u = c.u = u;
        a.v = bandV(a);
        b.v = bandV(b);
        c.v = bandV(c);
        out[i] = a;
        out[17 + i] = b;
        out[34 + i] = c;

        CSkyVertex square = c;
        zenithSquareCoords(i, square.u, square.v);
        out[52 + i] = square;

        CSkyVertex nadirRing = a;
        // The nadir image has a single row, sampled at its middle; u still carries the azimuth.
        nadirRing.v = 0.5f;
        out[70 + i] = nadirRing;
    }
    out[kSkyZenithVertex] = at({0.0f, 25000.0f, 0.0f}, kOpaqueWhite, 0.5f, 0.5f);
    out[kSkyNadirVertex] = at({0.0f, -25000.0f, 0.0f}, kOpaqueWhite, 0.484375f, 0.0f);
    const float sunUV[4][2] = {{kEdgeLow, kEdgeLow},
                               {kEdgeHigh, kEdgeLow},
                               {kEdgeHigh, kEdgeHigh},
                               {kEdgeLow, kEdgeHigh}};
    for (int i = 0; i < 4; ++i)
        out[kSkySunQuadVertex + i] = at({0.0f, 0.0f, 0.0f}, kOpaqueWhite, sunUV[i][0], sunUV[i][1]);
}

void writeSkyBandIndices(uint16_t* out)
{
    uint16_t* lower = out;      // quads between rings A and B
    uint16_t* upper = out + 96; // quads between rings B and C
    for (uint16_t k = 0; k < 16; ++k) {
        // Adding 1 needs no wrap at k = 15, because each ring has a seventeenth vertex.
        const uint16_t a = k, b = uint16_t(k + 17), c = uint16_t(k + 34);
        // The winding is the same in all cases, so reordering a triple could get it culled. For k
        // = 0 the lower quad splits along 1-17 and the upper along 17-35; odd sectors lean the
        // other way.
        if (k % 2 == 0) {
            const uint16_t low[6] = {a, b, uint16_t(a + 1), uint16_t(a + 1), b, uint16_t(b + 1)};
            const uint16_t high[6] = {b, c, uint16_t(c + 1), uint16_t(b + 1), b, uint16_t(c + 1)};
            std::copy(low, low + 6, lower);
            std::copy(high, high + 6, upper);
        } else {
            const uint16_t low[6] = {a, b, uint16_t(b + 1), uint16_t(a + 1), a, uint16_t(b + 1)};
            const uint16_t high[6] = {b, c, uint16_t(b + 1), uint16_t(b + 1), c, uint16_t(c + 1)};
            std::copy(low, low + 6, lower);
            std::copy(high, high + 6, upper);
        }
        lower += 6;
        upper += 6;
    }
}

void writeMoonTexCoords(CSkyVertex* v)
{
    constexpr float lo = 1.0f / 128.0f, hi = 127.0f / 128.0f;
    const float uv[4][2] = {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}};
    for (int i = 0; i < 4; ++i)
        v[i].u = uv[i][0], v[i].v = uv[i][1];
}

void placeSunQuad(float sunAngle, float sunDiskSize, CSkyVertex* quad)
{
    // The added 2 degrees are the rim over which fillSun fades the disk out.
    const float spread = 100.0f * std::sin(sunDiskSize + kSkyTwoDegrees);
    // writeQuad builds along +x, while angle 0 means the zenith; the quarter turn makes up the
    // difference.
    writeQuad(CMatrix::rotationZ(sunAngle + kSkyHalfPi), spread, kOpaqueWhite, quad);
}

void placeMoonQuad(float moonAngle, uint32_t colour, CSkyVertex* quad)
{
    const float spread = 100.0f * std::sin(kSkyTwoDegrees);
    // Without a quarter turn the moon angle counts from the horizontal: at 0 the quad stands on
    // -x, at pi on +x.
    writeQuad(CMatrix::rotationZ(moonAngle) * CMatrix::rotationY(kSkyPi), spread, colour, quad);
}

void tintSkyVertices(CSkyVertex* v, uint32_t count, uint32_t rgb)
{
    // A colour of 0x80FFFFFF with rgb 0xFF102030 becomes 0x80102030; the second mask keeps the top
    // byte of rgb out of the alpha.
    for (uint32_t i = 0; i < count; ++i)
        v[i].diffuse = (v[i].diffuse & 0xFF000000u) | (rgb & 0x00FFFFFFu);
}

} // namespace Tk3D
