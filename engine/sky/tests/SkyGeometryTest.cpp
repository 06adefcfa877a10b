// The sky's geometry as plain arrays: spot checks of the dome's rings, fans and texture
// coordinates, the band's alternating diagonals, and the sun and moon quads.
#include "engine/sky/SkyGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/sky/SkyState.h"

using namespace Tk3D;

namespace {

std::vector<CSkyVertex> dome()
{
    // The zero fill matters: a vertex the writer leaves alone keeps diffuse 0, which the check
    // past the last written vertex relies on.
    std::vector<CSkyVertex> v(kSkyDomeVertexCount, CSkyVertex{});
    writeSkyDomeVertices(v.data());
    return v;
}

CVector3f positionOf(const CSkyVertex& v)
{
    return {v.x, v.y, v.z};
}

} // namespace

// Vertices 0..50 form three rings of 17, one more than the 16 sectors so that the seam has its own
// u. Vertex 51 is the zenith with its ring at 52..68, 69 the nadir with its ring from 70, and
// 87..90 the sun quad.
TEST(SkyDome, RingsZenithNadirAndTheirTextureCoordinates)
{
    const std::vector<CSkyVertex> v = dome();
    struct Case {
        uint32_t index;
        float x, y, z, u, v;
    };
    // On the lower rings u is sector / 16 * 31/32, so vertex 4 gets 4/16 * 31/32 = 0.2421875.
    // Around the zenith the coordinates walk the border of a square instead of a circle: sector 1
    // (vertex 53) keeps u = 63/64 while v moves by 31/128 to 0.7421875, and sector 6 (vertex 58)
    // sits in a corner. Vertices 34 and 52 share a position but not their texture coordinates.
    const Case cases[] = {
        {0, 25000, -2000, 0, 0, 0.5664463f},
        {16, 25000, -2000, 0, 0.96875f, 0.5664463f}, // vertex 16 repeats 0 at 2 pi
        {4, 0, -2000, 25000, 0.2421875f, 0.5664463f},
        {17, 21500, 12500, 0, 0, 0.1803636f},
        {25, -21500, 12500, 0, 0.484375f, 0.1803636f},
        {34, 17675, 17675, 0, 0, 1.0f / 64},
        {51, 0, 25000, 0, 0.5f, 0.5f},
        {52, 17675, 17675, 0, 63.0f / 64, 0.5f},
        {53, 17675 * 0.9238795f, 17675, 17675 * 0.3826834f, 63.0f / 64, 0.7421875f},
        {56, 0, 17675, 17675, 0.5f, 63.0f / 64},
        {58, -17675 * 0.7071068f, 17675, 17675 * 0.7071068f, 1.0f / 64, 63.0f / 64},
        {60, -17675, 17675, 0, 1.0f / 64, 0.5f},
        {64, 0, 17675, -17675, 0.5f, 1.0f / 64},
        {66, 17675 * 0.7071068f, 17675, -17675 * 0.7071068f, 63.0f / 64, 1.0f / 64},
        {67, 17675 * 0.9238795f, 17675, -17675 * 0.3826834f, 63.0f / 64, 0.2578125f},
        {68, 17675, 17675, 0, 63.0f / 64, 0.5f},
        {69, 0, -25000, 0, 0.484375f, 0},
        {70, 25000, -2000, 0, 0, 0.5f},
        {78, -25000, -2000, 0, 0.484375f, 0.5f},
    };
    for (const Case& c : cases) {
        const CSkyVertex& x = v[c.index];
        EXPECT_NEAR(x.x, c.x, 0.05f) << c.index;
        EXPECT_NEAR(x.y, c.y, 0.05f) << c.index;
        EXPECT_NEAR(x.z, c.z, 0.05f) << c.index;
        EXPECT_NEAR(x.u, c.u, 1e-6f) << c.index;
        EXPECT_NEAR(x.v, c.v, 1e-5f) << c.index;
        EXPECT_EQ(x.diffuse, kOpaqueWhite) << c.index;
    }
    // The sun quad's texture coordinates.
    EXPECT_EQ(v[87].u, 1.0f / 64);
    EXPECT_EQ(v[88].u, 63.0f / 64);
    EXPECT_EQ(v[89].v, 63.0f / 64);
    EXPECT_EQ(v[90].u, 1.0f / 64);
    EXPECT_EQ(v[90].v, 63.0f / 64);
    // Nothing past the table is written.
    EXPECT_EQ(v[91].diffuse, 0u);
}

TEST(SkyDome, BandQuadsAlternateTheirDiagonals)
{
    // Prefilled with 0xFFFF so that an index the writer skips fails the range check at the end.
    std::vector<uint16_t> i(kSkyBandIndexCount, 0xFFFF);
    writeSkyBandIndices(i.data());
    const std::vector<uint16_t> even0(i.begin(), i.begin() + 6), odd1(i.begin() + 6, i.begin() + 12);
    EXPECT_EQ(even0, (std::vector<uint16_t>{0, 17, 1, 1, 17, 18}));
    EXPECT_EQ(odd1, (std::vector<uint16_t>{1, 18, 19, 2, 1, 19}));
    // Each ring of quads takes 16 sectors * 6 indices = 96, so the upper one starts there. Its
    // alternation is the reverse of the lower one: sector 0 is split along 17-35 here, but along
    // 1-17 below.
    const std::vector<uint16_t> upper0(i.begin() + 96, i.begin() + 102), upper1(i.begin() + 102, i.begin() + 108);
    EXPECT_EQ(upper0, (std::vector<uint16_t>{17, 34, 35, 18, 17, 35}));
    EXPECT_EQ(upper1, (std::vector<uint16_t>{18, 35, 19, 19, 35, 36}));
    const std::vector<uint16_t> last(i.end() - 6, i.end());
    EXPECT_EQ(last, (std::vector<uint16_t>{32, 49, 33, 33, 49, 50})) << "sector 15 is odd";
    for (uint16_t x : i)
        EXPECT_LE(x, 50) << "the band uses vertices 0..50";
}

TEST(SkyDome, SunAndMoonQuads)
{
    CSkyVertex quad[4] = {};
    // Sun at the zenith: the quad lies 100 units up, spread by sin(size + 2 degrees).
    placeSunQuad(0.0f, 0.01f, quad);
    const float spread = 100.0f * std::sin(0.01f + kSkyTwoDegrees);
    // Only magnitudes are compared, so the order of the corners is left open here.
    for (const CSkyVertex& v : quad) {
        EXPECT_NEAR(v.y, 100.0f, 1e-3f);
        EXPECT_NEAR(std::fabs(v.x), spread, 1e-3f);
        EXPECT_NEAR(std::fabs(v.z), spread, 1e-3f);
    }
    // Sun on the horizon at pi/2: towards -x; at -pi/2 towards +x.
    placeSunQuad(kSkyHalfPi, 0.0f, quad);
    EXPECT_NEAR(quad[0].x, -100.0f, 1e-3f);
    placeSunQuad(-kSkyHalfPi, 0.0f, quad);
    EXPECT_NEAR(quad[0].x, 100.0f, 1e-3f);

    CSkyVertex moon[4] = {};
    // The texture coordinates are written before the quad is placed and read afterwards, so
    // placing must leave them alone.
    writeMoonTexCoords(moon);
    placeMoonQuad(kSkyPi, 0x40FFE5B2u, moon);
    EXPECT_EQ(moon[2].u, 127.0f / 128);
    EXPECT_EQ(moon[0].v, 1.0f / 128);
    CVector3f centre;
    for (const CSkyVertex& v : moon) {
        EXPECT_EQ(v.diffuse, 0x40FFE5B2u);
        // Averaging the four corners cancels the quad's spread, whatever the corner order.
        centre += positionOf(v) * 0.25f;
    }
    EXPECT_NEAR(centre.x, 100.0f, 1e-3f) << "the moon stands opposite the evening sun";
    EXPECT_NEAR(centre.y, 0.0f, 1e-3f);
}

TEST(SkyDome, TintKeepsAlpha)
{
    CSkyVertex v[2] = {};
    v[0].diffuse = 0x80123456u;
    v[1].diffuse = 0x00FFFFFFu;
    // The tint's top byte is 0, so copying the whole word would turn the first alpha from 0x80
    // into 0. The colour is replaced, not multiplied: 0x123456 becomes 0xAABBCC.
    tintSkyVertices(v, 2, 0xAABBCCu);
    EXPECT_EQ(v[0].diffuse, 0x80AABBCCu);
    EXPECT_EQ(v[1].diffuse, 0x00AABBCCu);
}
