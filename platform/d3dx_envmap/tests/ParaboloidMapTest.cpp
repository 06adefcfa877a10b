// Paraboloid and hemisphere maps: the direction each texel shows, where directions fall on a cube,
// bilinear sampling of a face and the resampling of a cube into a plane map.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "platform/d3dx_envmap/ParaboloidMap.h"
#include "platform/d3dx_texshader/TexelFill.h"

using namespace Tk3D;
using namespace Tk3D::Em;

namespace {

void expectNear(const CVector3f& got, const CVector3f& expected, const char* what)
{
    EXPECT_NEAR(got.x, expected.x, 1e-6f) << what;
    EXPECT_NEAR(got.y, expected.y, 1e-6f) << what;
    EXPECT_NEAR(got.z, expected.z, 1e-6f) << what;
}

} // namespace

// Both mappings put +y in the middle and the horizon on the disc's rim; between them the
// paraboloid map spreads the angles evenly, the hemisphere map shows x and z as they are.
TEST(PlaneMapDirection, TexelsShowTheUpperHemisphere)
{
    const float h = std::sqrt(0.5f);
    constexpr PlaneMapping P = PlaneMapping::Paraboloid, H = PlaneMapping::Hemisphere;
    struct Case {
        const char* name;
        PlaneMapping mapping;
        uint32_t column, row, size;
        CVector3f expected;
    };
    const Case cases[] = {
        {"centre: straight up", P, 4, 4, 8, {0, 1, 0}},
        {"middle of the left edge: -x on the rim", P, 0, 4, 8, {-1, 0, 0}},
        {"middle of the top row: -z on the rim", P, 4, 0, 8, {0, 0, -1}},
        {"a corner lies outside the disc: moved onto its rim", P, 0, 0, 8, {-h, 0, -h}},
        {"half way to the right edge", P, 6, 4, 8, {0.8f, 0.6f, 0}},
        {"half way down", P, 4, 6, 8, {0, 0.6f, 0.8f}},
        {"an odd size has no texel at the centre",
         P,
         1,
         1,
         3,
         {2 * (-1 / 3.0f) / (1 + 2 / 9.0f), (1 - 2 / 9.0f) / (1 + 2 / 9.0f), 2 * (-1 / 3.0f) / (1 + 2 / 9.0f)}},

        {"centre: straight up", H, 4, 4, 8, {0, 1, 0}},
        {"middle of the left edge: -x on the rim", H, 0, 4, 8, {-1, 0, 0}},
        {"last texel of the middle row", H, 7, 4, 8, {0.75f, std::sqrt(1 - 0.75f * 0.75f), 0}},
        {"middle of the top row: -z on the rim", H, 4, 0, 8, {0, 0, -1}},
        {"a corner lies outside the disc: moved onto its rim", H, 0, 0, 8, {-h, 0, -h}},
        {"the opposite corner texel, also on the rim", H, 7, 7, 8, {h, 0, h}},
        {"half way to the right edge: x is the distance from the centre", H, 6, 4, 8, {0.5f, std::sqrt(0.75f), 0}},
        {"half way down", H, 4, 6, 8, {0, std::sqrt(0.75f), 0.5f}},
        {"an odd size has no texel at the centre", H, 1, 1, 3, {-1 / 3.0f, std::sqrt(7 / 9.0f), -1 / 3.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mapping == P ? "paraboloid" : "hemisphere");
        expectNear(planeMapDirection(c.mapping, c.column, c.row, c.size), c.expected, c.name);
    }
    expectNear(paraboloidDirection(6, 4, 8), {0.8f, 0.6f, 0}, "paraboloidDirection");
    expectNear(hemisphereDirection(6, 4, 8), {0.5f, std::sqrt(0.75f), 0}, "hemisphereDirection");
}

TEST(PlaneMapDirection, EveryTexelShowsAUnitVectorWithYAtLeastZero)
{
    constexpr uint32_t n = 32;
    for (PlaneMapping mapping : {PlaneMapping::Paraboloid, PlaneMapping::Hemisphere})
        for (uint32_t r = 0; r < n; ++r)
            for (uint32_t c = 0; c < n; ++c) {
                const CVector3f d = planeMapDirection(mapping, c, r, n);
                EXPECT_NEAR(d.length(), 1.0f, 1e-5f) << c << ", " << r;
                EXPECT_GE(d.y, 0.0f) << c << ", " << r;
            }
}

TEST(CubeFacePoint, DirectionsFallOnTheFaceOfTheirLargestComponent)
{
    struct Case {
        CVector3f direction;
        uint32_t face;
        float s, t;
    };
    const Case cases[] = {
        {{1, 0, 0}, 0, 0.5f, 0.5f},      {{2, 1, 0}, 0, 0.5f, 0.25f},      {{1, 0, 0.5f}, 0, 0.25f, 0.5f},
        {{-1, 0, 0.5f}, 1, 0.75f, 0.5f}, {{0, 1, 0}, 2, 0.5f, 0.5f},       {{0, 1, -0.5f}, 2, 0.5f, 0.25f},
        {{0.5f, -1, 0}, 3, 0.75f, 0.5f}, {{0, -1, 0.5f}, 3, 0.5f, 0.25f},  {{0.5f, 0, 1}, 4, 0.75f, 0.5f},
        {{0.5f, 0, -1}, 5, 0.25f, 0.5f}, {{0, -0.5f, -1}, 5, 0.5f, 0.75f},
    };
    for (const Case& c : cases) {
        const CubeFacePoint p = cubeFacePoint(c.direction);
        EXPECT_EQ(p.face, c.face) << c.direction.x << " " << c.direction.y << " " << c.direction.z;
        EXPECT_NEAR(p.s, c.s, 1e-6f);
        EXPECT_NEAR(p.t, c.t, 1e-6f);
    }
}

// The texture shaders' cube texels use the same faces: every texel centre they name comes back.
TEST(CubeFacePoint, InvertsTheTexelDirectionsOfCubeFills)
{
    constexpr uint32_t edge = 8;
    for (uint32_t face = 0; face < 6; ++face)
        for (uint32_t y = 0; y < edge; ++y)
            for (uint32_t x = 0; x < edge; ++x) {
                Tx::Float4 position, size;
                Tx::cubeTexel(face, x, y, edge, position, size);
                const CubeFacePoint p = cubeFacePoint({position[0], position[1], position[2]});
                ASSERT_EQ(p.face, face) << x << ", " << y;
                EXPECT_NEAR(p.s, (x + 0.5f) / edge, 1e-5f) << face << ": " << x << ", " << y;
                EXPECT_NEAR(p.t, (y + 0.5f) / edge, 1e-5f) << face << ": " << x << ", " << y;
            }
}

TEST(SampleCubeFace, BlendsTheFourNearestTexelsAndClampsAtTheEdges)
{
    // 2 x 2: black, white / red, blue (ARGB).
    const uint32_t texels[4] = {0xFF000000, 0xFFFFFFFF, 0xFFFF0000, 0xFF0000FF};
    const CubeFaceTexels face{texels, 2};
    EXPECT_EQ(sampleCubeFace(face, 2, 0.25f, 0.25f), 0xFF000000u);
    EXPECT_EQ(sampleCubeFace(face, 2, 0.75f, 0.75f), 0xFF0000FFu);
    EXPECT_EQ(sampleCubeFace(face, 2, 0.5f, 0.25f), 0xFF808080u); // between black and white
    EXPECT_EQ(sampleCubeFace(face, 2, 0.25f, 0.5f), 0xFF800000u); // between black and red
    EXPECT_EQ(sampleCubeFace(face, 2, 0.0f, 0.0f), 0xFF000000u);  // clamped at the corner
    EXPECT_EQ(sampleCubeFace(face, 2, 1.0f, 0.25f), 0xFFFFFFFFu); // clamped at the right edge
    EXPECT_EQ(sampleCubeFace(face, 2, 0.5f, 0.5f), 0xFF804080u);  // all four
}

TEST(ResampleCubeToPlane, EachTexelTakesTheColourOfTheFaceItShows)
{
    for (PlaneMapping mapping : {PlaneMapping::Paraboloid, PlaneMapping::Hemisphere}) {
        SCOPED_TRACE(mapping == PlaneMapping::Paraboloid ? "paraboloid" : "hemisphere");
        constexpr uint32_t edge = 4, n = 16;
        const uint32_t colours[6] = {0xFFFF0000, 0xFF800000, 0xFF00FF00, 0xFF008000, 0xFF0000FF, 0xFF000080};
        std::vector<std::vector<uint32_t>> faceTexels;
        std::array<CubeFaceTexels, 6> faces;
        for (uint32_t f = 0; f < 6; ++f) {
            faceTexels.emplace_back(edge * edge, colours[f]);
            faces[f] = {faceTexels[f].data(), edge};
        }
        std::vector<uint32_t> map(n * n + 3, 0x12345678); // a pitch wider than the map
        constexpr std::size_t pitch = n + 1;
        map.resize(pitch * n, 0x12345678);
        resampleCubeToPlane(faces, edge, mapping, map.data(), pitch, n);
        auto at = [&](uint32_t c, uint32_t r) { return map[r * pitch + c]; };
        EXPECT_EQ(at(8, 8), colours[2]) << "centre: +Y";
        EXPECT_EQ(at(15, 8), colours[0]) << "right edge: +X";
        EXPECT_EQ(at(0, 8), colours[1]) << "left edge: -X";
        EXPECT_EQ(at(8, 15), colours[4]) << "bottom edge: +Z";
        EXPECT_EQ(at(8, 0), colours[5]) << "top edge: -Z";
        EXPECT_EQ(map[n], 0x12345678u) << "the texel past each row is left alone";
        // Half way to the right edge the paraboloid map already looks 53 degrees down, past the
        // +X face's edge at 45; the hemisphere map only 30, still on +Y.
        EXPECT_EQ(at(12, 8), mapping == PlaneMapping::Paraboloid ? colours[0] : colours[2]) << "half way right";
    }
}
