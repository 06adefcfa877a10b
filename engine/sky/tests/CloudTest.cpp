// Clouds: the flat layer's cap, the particle field (cells, keep probability, the generator's
// draws), its wrap around the camera, the distance order, the alpha ramp, the layers for the
// camera's height and the camera-facing quads.
#include "engine/sky/CloudCap.h"
#include "engine/sky/CloudField.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>
#include <vector>

#include "engine/core/Random.h"
#include "engine/sky/Weather.h"

using namespace Tk3D;

namespace {

struct CloudTexture : JClass {};

// Particle clouds of radii 40 and 20: cells of 64 units.
CWeather cloudyWeather(int32_t densityExponent)
{
    CWeather w;
    w.metaballTexture = makeJ<CloudTexture>();
    w.textureVariants[0] = 2;
    w.textureVariants[1] = 3;
    w.metaballRadius[0] = 40.0f;
    w.metaballRadius[1] = 20.0f;
    w.densityExponent = densityExponent;
    return w;
}

CVector3f position(const CSkyVertex& v)
{
    return {v.x, v.y, v.z};
}

} // namespace

TEST(CloudCap, ApexRingsAndTriangles)
{
    const float r1 = 100.0f;
    std::vector<CSkyVertex> v(kCloudCapVertexCount);
    writeCloudCapVertices(v.data(), r1);
    EXPECT_EQ(position(v[0]), (CVector3f{0.0f, 2750.0f - 80.0f, 0.0f}));
    EXPECT_EQ(v[0].diffuse, 0xFF000000u);
    EXPECT_EQ(v[0].u, 0.0f);
    EXPECT_EQ(v[0].v, 0.0f);
    for (int k = 0; k < 16; ++k) {
        const CSkyVertex& rim = v[1 + 16 * 15 + k];
        EXPECT_EQ(rim.y, 0.0f);
        EXPECT_EQ(rim.diffuse, 0u);
        EXPECT_NEAR(std::hypot(rim.x, rim.z), 40000.0f, 0.05f);
        EXPECT_EQ(rim.u, rim.x);
        EXPECT_EQ(rim.v, rim.z);
    }
    // The first ring: just below the apex, nearly opaque; heights fall and alphas fade outwards.
    EXPECT_NEAR(v[1].x, 40000.0f * std::sin(0.0163624622f) / std::sin(0.2617994f), 0.05f);
    EXPECT_EQ(v[1].z, 0.0f);
    EXPECT_EQ(v[1].diffuse >> 24, 254u); // 1 - 0.0632^2
    for (int j = 1; j < 16; ++j) {
        EXPECT_LT(v[1 + 16 * j].y, v[1 + 16 * (j - 1)].y) << j;
        EXPECT_LE(v[1 + 16 * j].diffuse >> 24, v[1 + 16 * (j - 1)].diffuse >> 24) << j;
        EXPECT_EQ(v[1 + 16 * j].diffuse & 0xFFFFFF, 0u);
    }
    // Spoke 4 is a quarter turn.
    EXPECT_NEAR(v[1 + 4].x, 0.0f, 0.01f);
    EXPECT_GT(v[1 + 4].z, 0.0f);

    std::vector<uint16_t> idx(kCloudCapIndexCount);
    writeCloudCapIndices(idx.data(), 91);
    EXPECT_EQ((std::vector<uint16_t>(idx.begin(), idx.begin() + 3)), (std::vector<uint16_t>{91, 92, 93}));
    EXPECT_EQ((std::vector<uint16_t>(idx.begin() + 45, idx.begin() + 48)), (std::vector<uint16_t>{91, 107, 92}));
    // The first sector between rings 1 and 2, and the last between rings 15 and 16.
    EXPECT_EQ((std::vector<uint16_t>(idx.begin() + 48, idx.begin() + 54)),
              (std::vector<uint16_t>{92, 108, 109, 92, 109, 93}));
    EXPECT_EQ((std::vector<uint16_t>(idx.end() - 6, idx.end())), (std::vector<uint16_t>{331, 347, 332, 331, 332, 316}));
    EXPECT_EQ(*std::min_element(idx.begin(), idx.end()), 91);
    EXPECT_EQ(*std::max_element(idx.begin(), idx.end()), 347);
    EXPECT_EQ(kCloudCapIndexCount, 3 * kCloudCapTriangles);
}

// The texture stays fixed in the world and moves with the drift; the layers' apexes stand at
// 2750 - 0.8 R1 and 2750 + 0.9 R1, under the camera.
TEST(CloudCap, TextureAndLayerFrames)
{
    const CMatrix t = cloudTextureMatrix({100.0f, 2000.0f, -30.0f}, {5.0f, 9.0f, 7.0f}, 0.25f);
    const CVector4f uv = t.transform({40.0f, 60.0f, 1.0f, 0.0f});
    EXPECT_FLOAT_EQ(uv.x, (40.0f + 105.0f) * 0.25f);
    EXPECT_FLOAT_EQ(uv.y, (60.0f - 23.0f) * 0.25f);

    std::vector<CSkyVertex> v(kCloudCapVertexCount);
    writeCloudCapVertices(v.data(), 100.0f);
    const CVector3f apex = position(v[0]), camera{300.0f, 2750.0f, -20.0f};
    EXPECT_EQ(cloudCapFrame(camera, 100.0f, true).transformCoord(apex), (CVector3f{300.0f, 2840.0f, -20.0f}));
    EXPECT_EQ(cloudCapFrame(camera, 100.0f, false).transformCoord(apex), (CVector3f{300.0f, 2670.0f, -20.0f}));
}

TEST(CloudField, CellExponentIsTheCeilingOfLog2)
{
    struct Case {
        float r;
        int32_t e;
    };
    for (const Case c : {Case{1.0f, 0}, Case{2.0f, 1}, Case{3.0f, 2}, Case{40.0f, 6}, Case{64.0f, 6}, Case{64.5f, 7},
                         Case{0.5f, -1}, Case{0.75f, 0}})
        EXPECT_EQ(cloudCellExponent(c.r), c.e) << c.r;
}

TEST(CloudField, DensityOneKeepsEveryPointOn32Cells)
{
    const CWeather w = cloudyWeather(0);
    const CCloudFieldLayout layout = cloudFieldLayout(w);
    EXPECT_EQ(layout.cellSize, 64.0f);
    EXPECT_EQ(layout.cellsAcross, 32);

    seedRandom(5);
    const uint64_t before = randomDrawCount();
    const std::vector<CCloudParticle> field = buildCloudField(w);
    // 2048 sqrt(3) / 80 = 44.3: 44 points a side, each kept, four draws each.
    ASSERT_EQ(field.size(), 44u * 44u);
    EXPECT_EQ(randomDrawCount() - before, 4u * 44u * 44u);
    const float step = 2048.0f / 44.0f;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const CCloudParticle& p = field[i];
        ASSERT_GE(p.cellX, 0);
        ASSERT_LT(p.cellX, 32);
        ASSERT_GE(p.cellZ, 0);
        ASSERT_LT(p.cellZ, 32);
        ASSERT_GE(p.local.x, 0.0f);
        ASSERT_LT(p.local.x, 64.0f);
        ASSERT_GE(p.local.z, 0.0f);
        ASSERT_LT(p.local.z, 64.0f);
        ASSERT_GE(p.local.y, 2500.0f);
        ASSERT_LE(p.local.y, 3000.0f);
        ASSERT_TRUE(p.column >= 0 && p.column < 2 && p.row >= 0 && p.row < 3);
        // x runs fastest.
        ASSERT_NEAR(float(p.cellX) * 64.0f + p.local.x, float(i % 44) * step, 1e-3f);
        ASSERT_NEAR(float(p.cellZ) * 64.0f + p.local.z, float(i / 44) * step, 1e-3f);
    }

    // The draws of a point: keep, height, column, row.
    seedRandom(5);
    nextRandom();
    const int32_t height = nextRandom(), column = nextRandom(), row = nextRandom();
    EXPECT_FLOAT_EQ(field[0].local.y, (float(height) * 6.10370189e-05f - 1.0f) * 250.0f + 2750.0f);
    EXPECT_EQ(field[0].column, column % 2);
    EXPECT_EQ(field[0].row, row % 3);
}

TEST(CloudField, AWiderFieldKeepsAQuarterOfItsPoints)
{
    seedRandom(9);
    const uint64_t before = randomDrawCount();
    const std::vector<CCloudParticle> field = buildCloudField(cloudyWeather(1));
    const uint64_t points = 89u * 89u; // 4096 sqrt(3) / 80 = 88.7
    EXPECT_EQ(randomDrawCount() - before, points + 3u * field.size());
    EXPECT_NEAR(double(field.size()) / double(points), 0.25, 0.02);
    for (const CCloudParticle& p : field)
        ASSERT_TRUE(p.cellX >= 0 && p.cellX < 64 && p.cellZ >= 0 && p.cellZ < 64);
}

TEST(CloudField, AWeatherItCannotBuildHasNoParticles)
{
    std::vector<CWeather> cases(5, cloudyWeather(0));
    cases[0].metaballTexture = nullptr;
    cases[1].textureVariants[0] = 0;
    cases[2].metaballRadius[1] = 0.0f;
    cases[3].densityExponent = -1;
    cases[4].densityExponent = kMaxWeatherDensityExponent + 1;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_FALSE(weatherHasCloudParticles(cases[i])) << i;
        EXPECT_TRUE(buildCloudField(cases[i]).empty()) << i;
    }
}

// The window of 32 cells follows the camera; a particle that leaves it comes back 32 cells away;
// the order is farthest first.
TEST(CloudField, TheFieldWrapsAroundTheCamera)
{
    const CWeather w = cloudyWeather(0);
    const CCloudFieldLayout layout = cloudFieldLayout(w);
    seedRandom(5);
    std::vector<CCloudParticle> field = buildCloudField(w);

    // The particles within 15 cells of `centre`, which lies near the camera.
    auto visible = [&](const CVector3f& camera, const CVector3f& centre) {
        placeCloudField(field.data(), field.size(), layout, camera);
        for (std::size_t i = 1; i < field.size(); ++i)
            EXPECT_GE(field[i - 1].distance, field[i].distance);
        const int32_t lowX = cloudCellOf(camera.x, 64.0f) - 16, lowZ = cloudCellOf(camera.z, 64.0f) - 16;
        std::set<std::tuple<long, long, long>> near;
        for (const CCloudParticle& p : field) {
            EXPECT_TRUE(p.cellX >= lowX && p.cellX < lowX + 32 && p.cellZ >= lowZ && p.cellZ < lowZ + 32);
            EXPECT_NEAR((p.toCamera - (camera - p.world)).length(), 0.0f, 1e-3f);
            if ((p.world - centre).length() < 15.0f * 64.0f)
                near.insert({std::lround(p.world.x * 16), std::lround(p.world.y * 16), std::lround(p.world.z * 16)});
        }
        return near;
    };

    // Far from the field's origin, on both sides of a cell border, then far away on the other side.
    const CVector3f centre{64.0f * 100, 2750.0f, -64.0f * 37};
    const auto before = visible(centre + CVector3f{-0.5f, 0.0f, 3.0f}, centre);
    const auto after = visible(centre + CVector3f{0.5f, 0.0f, -3.0f}, centre);
    EXPECT_GT(before.size(), 1000u);
    EXPECT_EQ(before, after);
    const CVector3f across{64.0f * 32.0f * 3.0f, 0.0f, 0.0f};
    const auto back = visible(centre + across, centre + across);
    EXPECT_EQ(back.size(), before.size());
}

TEST(CloudField, AlphaRampsInAndOut)
{
    struct Case {
        float distance, alpha;
    };
    // r = 40, far limit 1000.
    const Case cases[] = {{0, 0},   {40, 0},  {60, 0.25f}, {80, 0.5f}, {120, 1},
                          {500, 1}, {980, 1}, {990, 0.5f}, {1000, 0},  {1100, 0}};
    for (const Case c : cases)
        EXPECT_FLOAT_EQ(cloudParticleAlpha(c.distance, 40.0f, 1000.0f), c.alpha) << c.distance;

    const CCloudFieldLayout layout = cloudFieldLayout(cloudyWeather(0));
    EXPECT_EQ(cloudFarLimit(layout, 100000.0f), 1024.0f - 40.0f); // half the window
    EXPECT_EQ(cloudFarLimit(layout, 500.0f), 500.0f - 80.0f);     // the far plane
}

TEST(CloudField, LayersAndFadeFollowTheCameraHeight)
{
    struct Case {
        const char* name;
        float y;
        bool upper, lower;
        float fade;
    };
    const float r1 = 100.0f;
    const Case cases[] = {
        {"on the ground", 0.0f, true, false, 0.0f},
        {"below the lower layer", 2750.0f - 80.0f - 10.0f, true, false, 1.0f},
        {"at cloud height", 2750.0f, true, true, 1.0f},
        {"above the upper layer", 2750.0f + 90.0f + 10.0f, false, true, 1.0f},
        {"far above", 2750.0f + 2.0f * (r1 + 250.0f), false, true, 0.0f},
    };
    for (const Case& c : cases) {
        const CCloudLayers layers = cloudLayers(c.y, r1);
        EXPECT_EQ(layers.upper > 0.0f, c.upper) << c.name;
        EXPECT_EQ(layers.lower > 0.0f, c.lower) << c.name;
        EXPECT_LE(layers.upper, 1.0f);
        EXPECT_LE(layers.lower, 1.0f);
        EXPECT_FLOAT_EQ(cloudAltitudeFade(c.y, r1), c.fade) << c.name;
    }
    EXPECT_NEAR(cloudLayers(2750.0f, r1).upper, 90.0f * 0.588f / r1, 1e-6f);
    EXPECT_NEAR(cloudLayers(2750.0f, r1).lower, 80.0f * 0.588f / r1, 1e-6f);
    EXPECT_FLOAT_EQ(cloudAltitudeFade(2750.0f + 525.0f, r1), 0.5f);
}

TEST(CloudField, QuadsFaceTheCamera)
{
    const CCloudFieldLayout layout = cloudFieldLayout(cloudyWeather(0));
    std::vector<CCloudParticle> particles(4);
    // Ahead and level; straight above; too near to show; far enough to be seen but faded out.
    const CVector3f camera{0.0f, 2750.0f, 0.0f};
    const CVector3f places[] = {{0, 2750, 400}, {0, 3000, 0}, {30, 2750, 0}, {0, 2750, 1000}};
    for (std::size_t i = 0; i < 4; ++i) {
        particles[i].world = places[i];
        particles[i].toCamera = camera - places[i];
        particles[i].distance = particles[i].toCamera.length();
        particles[i].column = 1;
        particles[i].row = 2;
    }
    std::vector<CSkyVertex> v(16);
    const std::size_t quads = writeCloudQuads(particles.data(), 4, layout, 984.0f, 0.5f, 0x00102030u, v.data());
    ASSERT_EQ(quads, 2u);
    for (const CSkyVertex& x : v)
        ASSERT_TRUE(std::isfinite(x.x) && std::isfinite(x.y) && std::isfinite(x.z));

    // Ahead: across 2 R0 horizontally, 2 R1 vertically, in the plane facing the camera.
    EXPECT_EQ(position(v[0]), (CVector3f{40.0f, 2770.0f, 400.0f}));
    EXPECT_EQ(position(v[1]), (CVector3f{-40.0f, 2770.0f, 400.0f}));
    EXPECT_EQ(position(v[2]), (CVector3f{-40.0f, 2730.0f, 400.0f}));
    EXPECT_EQ(position(v[3]), (CVector3f{40.0f, 2730.0f, 400.0f}));
    const float uv[4][2] = {{0.5f, 2.0f / 3.0f}, {1.0f, 2.0f / 3.0f}, {1.0f, 1.0f}, {0.5f, 1.0f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i].u, uv[i][0]);
        EXPECT_FLOAT_EQ(v[i].v, uv[i][1]);
        EXPECT_EQ(v[i].diffuse, 0x7F102030u); // alpha 1, faded by half
    }
    // Straight above the camera the quad still has its size, facing down.
    const CVector3f side = position(v[5]) - position(v[4]);
    const CVector3f up = position(v[4]) - position(v[7]);
    EXPECT_NEAR(side.length(), 80.0f, 1e-3f);
    EXPECT_NEAR(up.length(), 40.0f, 1e-3f);
    EXPECT_NEAR(side.y, 0.0f, 1e-3f);
    EXPECT_NEAR(up.y, 0.0f, 1e-3f);
}
