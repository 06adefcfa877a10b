// Rain: the cube around the camera, the drops fixed in the world, the streaks with their alpha, and
// the streaks that have no direction or no width.
#include "engine/sky/RainDrops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/Random.h"
#include "engine/sky/Weather.h"

using namespace Tk3D;

namespace {

struct RainTexture : JClass {};

CWeather rainyWeather(float density)
{
    CWeather w;
    w.rainTexture = makeJ<RainTexture>();
    w.rainDensity = density;
    w.rainDropSize = 0.1f;
    w.rainColor = {0.8f, 0.8f, 0.9f, 0.6f};
    w.rainSpeed = {0.0f, -10.0f, 0.0f};
    w.rainBlurTime = 50;
    return w;
}

void expectFinite(const std::vector<CRainVertex>& vertices)
{
    for (const CRainVertex& v : vertices)
        ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << v.x << " " << v.y << " " << v.z;
}

CVector3f at(const CRainVertex& v)
{
    return {v.x, v.y, v.z};
}

} // namespace

TEST(Rain, OnlyAWeatherWithATextureAndADensityRains)
{
    CWeather w = rainyWeather(6.0f);
    EXPECT_TRUE(weatherHasRain(w));
    w.rainDensity = 0.0f;
    EXPECT_FALSE(weatherHasRain(w));
    w = rainyWeather(6.0f);
    w.rainTexture = nullptr;
    EXPECT_FALSE(weatherHasRain(w));
}

TEST(Rain, TheCubeHoldsTheDensity)
{
    struct Case {
        float density, edge;
    };
    for (const Case c : {Case{6000.0f, 1.0f}, Case{6.0f, 10.0f}, Case{0.75f, 20.0f}})
        EXPECT_NEAR(rainCubeEdge(kRainDropCount, c.density), c.edge, 1e-5f * c.edge) << c.density;
}

TEST(Rain, DropsDrawThreeValuesEachIntoZYX)
{
    seedRandom(7);
    const int32_t z = nextRandom(), y = nextRandom(), x = nextRandom();
    seedRandom(7);
    const uint64_t before = randomDrawCount();
    const std::vector<CVector3f> drops = makeRainDrops(kRainDropCount);
    EXPECT_EQ(randomDrawCount() - before, 3 * kRainDropCount);
    ASSERT_EQ(drops.size(), kRainDropCount);
    EXPECT_FLOAT_EQ(drops[0].z, float(z) / 32767.0f);
    EXPECT_FLOAT_EQ(drops[0].y, float(y) / 32767.0f);
    EXPECT_FLOAT_EQ(drops[0].x, float(x) / 32767.0f);
    for (const CVector3f& p : drops)
        ASSERT_TRUE(p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1 && p.z >= 0 && p.z <= 1);
}

TEST(Rain, AStreakIsTheBlurPlusADropFaintedByItsLength)
{
    const CRainFrame f = rainFrame(rainyWeather(6.0f), kRainDropCount, {}, {}, 0.0f);
    EXPECT_NEAR(f.streak.x, 0.0f, 1e-6f);
    EXPECT_NEAR(f.streak.y, -0.6f, 1e-6f);
    EXPECT_NEAR(f.streak.z, 0.0f, 1e-6f);
    EXPECT_NEAR(f.alpha, 0.6f / 6.0f, 1e-6f);

    // The node's velocity adds to the fall.
    const CRainFrame moving = rainFrame(rainyWeather(6.0f), kRainDropCount, {}, {0.0f, 0.0f, 10.0f}, 0.0f);
    EXPECT_NEAR(moving.streak.z, 0.5f + 0.1f / std::sqrt(2.0f), 1e-5f);
}

// Without a direction of motion the streak falls straight down, one drop size long, at the
// colour's alpha; never a NaN vertex.
TEST(Rain, AStreakWithoutDirectionFallsStraightDown)
{
    struct Case {
        const char* name;
        CVector3f speed, nodeVelocity;
        int32_t blurMs;
    };
    const Case cases[] = {
        {"still rain", {0, 0, 0}, {0, 0, 0}, 50},
        {"no blur time", {0, -10, 0}, {0, 0, 0}, 0},
        {"node moving with the rain", {0, -10, 0}, {0, 10, 0}, 50},
    };
    for (const Case& c : cases) {
        CWeather w = rainyWeather(6.0f);
        w.rainSpeed = c.speed;
        w.rainBlurTime = c.blurMs;
        const CRainFrame f = rainFrame(w, kRainDropCount, {3, 4, 5}, c.nodeVelocity, 12.5f);
        EXPECT_EQ(f.streak, (CVector3f{0.0f, -0.1f, 0.0f})) << c.name;
        EXPECT_FLOAT_EQ(f.alpha, 0.6f) << c.name;

        seedRandom(3);
        const std::vector<CVector3f> drops = makeRainDrops(200);
        std::vector<CRainVertex> quads(4 * drops.size());
        writeRainQuads(drops.data(), drops.size(), f, w.rainDropSize, quads.data());
        expectFinite(quads);
        const CVector3f streak = at(quads[3]) - at(quads[0]);
        EXPECT_NEAR(streak.y, -0.1f, 1e-5f) << c.name;
    }

    // No drop size either: a streak of no length, drawn with alpha 0.
    CWeather w = rainyWeather(6.0f);
    w.rainBlurTime = 0;
    w.rainDropSize = 0.0f;
    const CRainFrame f = rainFrame(w, kRainDropCount, {}, {}, 1.0f);
    EXPECT_EQ(f.alpha, 0.0f);
    EXPECT_TRUE(std::isfinite(f.streak.y));
}

// A drop on the streak's line through the camera has no direction across it: its quad has no
// width (it draws nothing) and every vertex is a number.
TEST(Rain, ADropOnTheStreakLineThroughTheCameraHasNoWidth)
{
    CRainFrame f = rainFrame(rainyWeather(6000.0f), kRainDropCount, {}, {}, 0.0f);
    f.drift = {};
    // q = p - 0.5: straight above the camera, straight below it, and at the camera itself.
    const std::vector<CVector3f> drops = {{0.5f, 0.75f, 0.5f},
                                          {0.5f, 0.1f, 0.5f},
                                          {0.5f, 0.5f, 0.5f},
                                          {0.75f, 0.5f, 0.5f}};
    std::vector<CRainVertex> quads(4 * drops.size());
    writeRainQuads(drops.data(), drops.size(), f, 0.1f, quads.data());
    expectFinite(quads);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(at(quads[4 * i]), at(quads[4 * i + 1])) << i;
        EXPECT_EQ(at(quads[4 * i + 3]), at(quads[4 * i + 2])) << i;
    }
    // A drop beside the line keeps its full width, across the view and the streak.
    const CVector3f width = at(quads[13]) - at(quads[12]);
    EXPECT_NEAR(width.length(), 0.1f, 1e-6f);
    EXPECT_NEAR(width.dot(f.streak), 0.0f, 1e-6f);
    EXPECT_NEAR(width.dot(at(quads[12]) - f.camera), 0.0f, 1e-6f);
}

TEST(Rain, AQuadRunsFromTheDropAlongItsStreak)
{
    const CRainFrame f = rainFrame(rainyWeather(6.0f), kRainDropCount, {100, 2, -50}, {}, 0.0f);
    const CVector3f drop{0.3f, 0.6f, 0.9f};
    CRainVertex v[4];
    writeRainQuads(&drop, 1, f, 0.1f, v);
    const CVector3f P = rainDropPosition(drop, f);
    EXPECT_EQ(at(v[0]), P);
    const CVector3f W = at(v[1]) - P;
    EXPECT_NEAR((at(v[2]) - (P + W + f.streak)).length(), 0.0f, 1e-4f);
    EXPECT_NEAR((at(v[3]) - (P + f.streak)).length(), 0.0f, 1e-4f);
    const float uv[4][2] = {{1, 1}, {1, 0}, {0, 0}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].u, uv[i][0]);
        EXPECT_EQ(v[i].v, uv[i][1]);
    }
}

// Moving the camera by less than the cube's edge leaves every drop where it was in the world,
// except those that crossed the cube's border, which come back a whole edge away; the drops stay
// in the cube around the camera.
TEST(Rain, DropsStayFixedInTheWorldAsTheCameraMoves)
{
    const CWeather w = rainyWeather(6.0f); // k = 10
    seedRandom(11);
    const std::vector<CVector3f> drops = makeRainDrops(kRainDropCount);
    const CVector3f from{1.0f, 2.0f, 3.0f}, to{4.0f, 0.5f, -2.0f};
    const CRainFrame a = rainFrame(w, drops.size(), from, {}, 2.0f);
    const CRainFrame b = rainFrame(w, drops.size(), to, {}, 2.0f);
    std::size_t still = 0;
    for (const CVector3f& p : drops) {
        const CVector3f pa = rainDropPosition(p, a), pb = rainDropPosition(p, b);
        const CVector3f jump = pb - pa;
        for (float d : {jump.x, jump.y, jump.z}) {
            const float edges = std::round(d / a.edge);
            ASSERT_NEAR(d, edges * a.edge, 1e-3f);
        }
        const CVector3f q = pb - to;
        ASSERT_TRUE(std::fabs(q.x) <= 5.0f && std::fabs(q.y) <= 5.0f && std::fabs(q.z) <= 5.0f);
        still += jump.length() < 1e-3f;
    }
    // The share that stays: (1 - 3/10) (1 - 1.5/10) (1 - 5/10).
    EXPECT_NEAR(double(still) / double(drops.size()), 0.7 * 0.85 * 0.5, 0.03);

    // Over time every drop falls with the rain.
    const CRainFrame later = rainFrame(w, drops.size(), from, {}, 2.1f);
    const CVector3f fall = rainDropPosition(drops[5], later) - rainDropPosition(drops[5], a);
    EXPECT_NEAR(std::fmod(fall.y + 20.0f, 10.0f), 9.0f, 1e-3f);
}
