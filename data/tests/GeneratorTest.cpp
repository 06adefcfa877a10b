// The generator's geometry and images without the engine: the table's cloth covers exactly the bed
// minus its six holes and faces up, the cushions' noses bound the playing area, the ball sphere is
// closed and faces out, and the ball images carry their colours, bands and numbered discs where
// the sphere shows them.
#include <gtest/gtest.h>

#include <cmath>

#include "data/generator/BallImages.h"
#include "data/generator/BallModel.h"
#include "data/generator/EffectImages.h"
#include "data/generator/RoomModel.h"
#include "data/generator/TableModel.h"

using namespace Tk3D;
using namespace Tk3D::PoolData;

namespace {

constexpr float kRadius = 0.028575f;

float areaUp(const CMesh& mesh, float& downward)
{
    float area = 0;
    downward = 0;
    for (size_t t = 0; t < mesh.triangleCount(); ++t) {
        const CVector3f& a = mesh.vertices[mesh.indices[3 * t]].position;
        const CVector3f& b = mesh.vertices[mesh.indices[3 * t + 1]].position;
        const CVector3f& c = mesh.vertices[mesh.indices[3 * t + 2]].position;
        const CVector3f n = (b - a).cross(c - a);
        area += n.length() / 2;
        if (n.y <= 0)
            downward += n.length() / 2;
    }
    return area;
}

bool inAnyHole(const CTableModel& table, float x, float z)
{
    for (const CPocketHole& h : table.holes)
        if ((x - h.centre.x) * (x - h.centre.x) + (z - h.centre.z) * (z - h.centre.z) < h.radius * h.radius)
            return true;
    return false;
}

} // namespace

TEST(TableModel, TheClothCoversTheBedWithoutItsHolesAndFacesUp)
{
    const CTableSize size;
    const CTableModel table = buildPoolTable(kRadius, size);
    float downward = 0;
    const float area = areaUp(table.cloth, downward);
    EXPECT_EQ(downward, 0.0f);
    for (const CMeshVertex& v : table.cloth.vertices)
        EXPECT_EQ(v.position.y, 0.0f);

    // The bed out to the cushions' backs, less what the holes take of it, measured on a fine grid.
    const float X = size.halfWidth + size.cushionDepth, Z = size.halfLength + size.cushionDepth;
    constexpr int kSteps = 800;
    int open = 0;
    for (int i = 0; i < kSteps; ++i)
        for (int k = 0; k < kSteps; ++k)
            open += !inAnyHole(table, -X + 2 * X * (float(i) + 0.5f) / kSteps, -Z + 2 * Z * (float(k) + 0.5f) / kSteps);
    const float expected = 4 * X * Z * float(open) / float(kSteps * kSteps);
    EXPECT_NEAR(area, expected, 0.002f * expected);
}

TEST(TableModel, PocketsMarksAndTheCushionNoses)
{
    const CTableSize size;
    const CTableModel table = buildPoolTable(kRadius, size);
    // Corner pockets at the corners of the noses, side pockets behind the long cushions.
    for (size_t i = 0; i < 6; ++i) {
        const CPocketHole& h = table.holes[i];
        EXPECT_EQ(h.centre.x > 0, i % 2 == 1) << i;
        EXPECT_GT(std::fabs(h.centre.x), size.halfWidth) << i;
        EXPECT_GT(2 * h.radius, 4 * kRadius) << "a ball fits, pocket " << i;
        EXPECT_FALSE(table.pockets[i].vertices.empty());
    }
    EXPECT_EQ(table.marks[0], CVector3f(0, kRadius, -size.halfLength / 2));
    EXPECT_EQ(table.marks[2], CVector3f(0, kRadius, size.halfLength / 2));

    // Every cushion vertex lies on or outside the noses' rectangle, and below the rail tops;
    // the noses stand above a ball's centre.
    for (const CMeshVertex& v : table.cushions.vertices) {
        EXPECT_TRUE(std::fabs(v.position.x) >= size.halfWidth - 1e-5f ||
                    std::fabs(v.position.z) >= size.halfLength - 1e-5f);
        EXPECT_LE(v.position.y, size.railHeight + 1e-6f);
    }
    EXPECT_GT(size.noseHeight, kRadius);
    EXPECT_LT(size.noseHeight, 2 * kRadius);
}

TEST(TableModel, TheCaromTableHasNoPocketsAndCushionsAllRound)
{
    const CTableSize size = caromTableSize();
    constexpr float kCaromRadius = 0.0305f;
    const CTableModel table = buildCaromTable(kCaromRadius, size);
    EXPECT_TRUE(table.pockets.empty());
    EXPECT_TRUE(table.holes.empty());
    EXPECT_FLOAT_EQ(2 * size.halfLength, 2.84f);
    EXPECT_FLOAT_EQ(2 * size.halfWidth, 1.42f);

    // The cloth: the whole rectangle out to the cushions' backs, facing up.
    float downward = 0;
    const float X = size.halfWidth + size.cushionDepth, Z = size.halfLength + size.cushionDepth;
    EXPECT_NEAR(areaUp(table.cloth, downward), 4 * X * Z, 1e-4f);
    EXPECT_EQ(downward, 0.0f);

    // The cushions: every vertex on or outside the noses' rectangle and below the rails; noses on
    // all four sides, at every point along them, above a ball's centre and below its top.
    bool noseAt[4] = {false, false, false, false};
    for (const CMeshVertex& v : table.cushions.vertices) {
        const CVector3f& p = v.position;
        EXPECT_TRUE(std::fabs(p.x) >= size.halfWidth - 1e-5f || std::fabs(p.z) >= size.halfLength - 1e-5f);
        EXPECT_LE(p.y, size.railHeight + 1e-6f);
        if (std::fabs(p.y - size.noseHeight) < 1e-6f) {
            noseAt[0] |= std::fabs(p.x - size.halfWidth) < 1e-5f && std::fabs(p.z) >= size.halfLength - 1e-5f;
            noseAt[1] |= std::fabs(p.x + size.halfWidth) < 1e-5f && std::fabs(p.z) >= size.halfLength - 1e-5f;
            noseAt[2] |= std::fabs(p.z - size.halfLength) < 1e-5f && std::fabs(p.x) >= size.halfWidth - 1e-5f;
            noseAt[3] |= std::fabs(p.z + size.halfLength) < 1e-5f && std::fabs(p.x) >= size.halfWidth - 1e-5f;
        }
    }
    for (int side = 0; side < 4; ++side)
        EXPECT_TRUE(noseAt[side]) << "the noses reach the corner, side " << side;
    EXPECT_GT(size.noseHeight, kCaromRadius);
    EXPECT_LT(size.noseHeight, 2 * kCaromRadius);
    EXPECT_EQ(table.marks[0], CVector3f(0, kCaromRadius, -size.halfLength / 2));
    EXPECT_EQ(table.marks[1], CVector3f(0, kCaromRadius, 0));
    EXPECT_EQ(table.marks[2], CVector3f(0, kCaromRadius, size.halfLength / 2));
}

TEST(BallModel, TheSphereIsClosedAndFacesOut)
{
    const CMesh ball = buildBallSphere(12, 24);
    float area = 0;
    for (size_t t = 0; t < ball.triangleCount(); ++t) {
        const CVector3f& a = ball.vertices[ball.indices[3 * t]].position;
        const CVector3f& b = ball.vertices[ball.indices[3 * t + 1]].position;
        const CVector3f& c = ball.vertices[ball.indices[3 * t + 2]].position;
        const CVector3f n = (b - a).cross(c - a);
        EXPECT_GT(n.dot(a + b + c), 0) << "triangle " << t;
        area += n.length() / 2;
    }
    EXPECT_NEAR(area, 4 * 3.14159265f, 0.02f * 4 * 3.14159265f); // the inscribed polygons lose a little
    for (const CMeshVertex& v : ball.vertices) {
        EXPECT_NEAR(v.position.length(), 1, 1e-5f);
        EXPECT_EQ(v.position, spherePointAt(v.u, v.v));
    }
}

TEST(BallImages, ColoursBandsAndNumberedDiscs)
{
    const uint32_t w = 256, h = 128;
    // (u, v) = (0, 0.5) looks along +x on the equator; u = 0.25 at +z, the middle of a disc.
    const auto pixel = [&](const CImage& image, float u, float v) {
        return image.at(std::min(w - 1, uint32_t(u * w)), std::min(h - 1, uint32_t(v * h)));
    };
    const CImage cue = paintPoolBall(0, w), three = paintPoolBall(3, w), nine = paintPoolBall(9, w);
    ASSERT_EQ(nine.width, w);
    ASSERT_EQ(nine.height, h);
    EXPECT_EQ(pixel(cue, 0, 0.5f), kBallWhite);
    EXPECT_EQ(pixel(cue, 0.25f, 0.5f), kBallWhite) << "no disc on the cue ball";
    EXPECT_EQ(pixel(three, 0, 0.5f), poolBallColour(3));
    EXPECT_EQ(pixel(three, 0.5f, 0.1f), poolBallColour(3));
    EXPECT_EQ(pixel(nine, 0, 0.5f), poolBallColour(1)) << "the band";
    EXPECT_EQ(pixel(nine, 0, 0.05f), kBallWhite) << "the top cap";
    EXPECT_EQ(pixel(nine, 0.5f, 0.95f), kBallWhite) << "the bottom cap";

    // Both discs are white with ink in them, and show the same number.
    for (const CImage* image : {&three, &nine}) {
        int ink[2] = {0, 0};
        for (int disc = 0; disc < 2; ++disc)
            for (float du = -0.04f; du <= 0.04f; du += 0.004f)
                for (float dv = -0.08f; dv <= 0.08f; dv += 0.008f) {
                    const uint32_t p = pixel(*image, 0.25f + 0.5f * float(disc) + du, 0.5f + dv);
                    ink[disc] += (p & 0xFF) < 0x80;
                }
        EXPECT_GT(ink[0], 5);
        EXPECT_EQ(ink[0], ink[1]);
    }
    EXPECT_THROW(paintPoolBall(16), std::out_of_range);
}

namespace {

// The box around a mesh's vertices.
void extentOf(const CMesh& mesh, CVector3f& lo, CVector3f& hi)
{
    lo = hi = mesh.vertices.at(0).position;
    for (const CMeshVertex& v : mesh.vertices) {
        lo = {std::min(lo.x, v.position.x), std::min(lo.y, v.position.y), std::min(lo.z, v.position.z)};
        hi = {std::max(hi.x, v.position.x), std::max(hi.y, v.position.y), std::max(hi.z, v.position.z)};
    }
}

} // namespace

// The aids lie flat, facing up.
TEST(RoomModel, AidsLieWhereTheGamePutsThem)
{
    CVector3f lo, hi;
    float downward = 0;
    for (const CMesh& aid : {buildCenterPointer(), buildGoalArrow(), buildBallMover()}) {
        extentOf(aid, lo, hi);
        EXPECT_EQ(lo.y, 0.0f);
        EXPECT_EQ(hi.y, 0.0f);
        EXPECT_EQ(areaUp(aid, downward) > 0, true);
        EXPECT_EQ(downward, 0.0f);
    }
}

// The effect images: the flare and the shadow fade from the centre, the aim spot is a red disc
// with a darker rim and clear corners, the water's normals are unit length and lean at most a
// quarter. The flare is drawn through the device's default alpha test (alpha 0x60 and up): every
// texel that adds light passes it, so the glow fades out smoothly instead of ending in a ring where
// its alpha drops below the test.
TEST(EffectImages, GlowSpotShadowAndNormals)
{
    const auto alpha = [](uint32_t argb) { return argb >> 24; };
    const auto brightness = [](uint32_t argb) { return (argb >> 16) & 0xFF; };
    EXPECT_GT(brightness(sunFlareTexel(32, 32, 64)), 200u);
    EXPECT_EQ(brightness(sunFlareTexel(0, 0, 64)), 0u);
    for (uint32_t x = 32; x < 64; ++x) {
        const uint32_t t = sunFlareTexel(x, 32, 64);
        EXPECT_TRUE(brightness(t) == 0 || alpha(t) >= 0x60u) << "texel " << x << " adds light but fails the alpha test";
        EXPECT_LE(brightness(t), brightness(sunFlareTexel(x - 1, 32, 64))) << "the glow fades outwards";
    }
    EXPECT_GT(alpha(ballShadowTexel(32, 32, 64)), 120u);
    EXPECT_LT(alpha(ballShadowTexel(0, 32, 64)), 16u);
    const auto red = [](uint32_t argb) { return (argb >> 16) & 0xFF; };
    EXPECT_EQ(alpha(aimSpotTexel(32, 32, 64)), 255u) << "the spot's middle is solid";
    EXPECT_GT(red(aimSpotTexel(32, 32, 64)), 240u);
    EXPECT_LT(red(aimSpotTexel(32 + 26, 32, 64)), 140u) << "the rim is darker";
    EXPECT_GT(alpha(aimSpotTexel(32 + 26, 32, 64)), 200u);
    EXPECT_EQ(alpha(aimSpotTexel(32 + 31, 32, 64)), 0u);
    EXPECT_EQ(alpha(aimSpotTexel(0, 0, 64)), 0u);
    for (uint32_t z = 0; z < 8; ++z)
        for (uint32_t x = 0; x < 32; x += 5) {
            const uint32_t t = waterNormalTexel(x, 2 * x % 32, z, 32, 8);
            const float nx = ((t >> 16) & 0xFF) / 127.5f - 1, ny = ((t >> 8) & 0xFF) / 127.5f - 1,
                        nz = (t & 0xFF) / 127.5f - 1;
            EXPECT_NEAR(nx * nx + ny * ny + nz * nz, 1.0f, 0.03f);
            EXPECT_GT(nz, 0.9f);
        }
}
