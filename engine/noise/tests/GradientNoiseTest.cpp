// Two- and three-dimensional gradient noise and their periodic forms, the choice by kind,
// turbulence, the tileable turbulence and the cover curve.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/noise/Noise.h"
#include "engine/noise/Turbulence.h"

using namespace Tk3D;

namespace {

// Points that are not on the lattice, spread over several cells and both signs.
const CVector3f kOffLattice[] = {
    {0.25f, 0.5f, 0.75f},
    {3.125f, 17.375f, 100.5f},
    {-7.625f, 2.0625f, -0.5f},
    {200.875f, -50.25f, 9.75f},
};

} // namespace

TEST(GradientNoise, ZeroAtEveryLatticePoint)
{
    // x runs up to 295 and x - y from -271 to 304, so the lattice points lie on both sides of 0
    // and of 256, where the indices wrap.
    for (int x = -20; x <= 300; x += 7)
        for (int y = -9; y <= 260; y += 13) {
            const float fx = float(x), fy = float(y), fz = float(x - y);
            EXPECT_EQ(noise2(fx, fy), 0.0f) << x << ' ' << y;
            EXPECT_EQ(noise3(fx, fy, fz), 0.0f) << x << ' ' << y;
            // A mask changes which gradients are picked, but at a lattice point the offset they
            // are multiplied by is 0, so the result is 0 for any period.
            EXPECT_EQ(noise2Periodic(fx, fy, 15), 0.0f);
            EXPECT_EQ(noise3Periodic(fx, fy, fz, 3, 63, 255), 0.0f);
        }
    // Far below the range the lattice offset covers, the floor still finds the lattice.
    EXPECT_EQ(noise3(-5000.0f, -9000.0f, 4.0f), 0.0f);
}

TEST(GradientNoise, RepeatsEvery256UnitsAlongEachAxis)
{
    for (const CVector3f& p : kOffLattice) {
        // Exact comparison works because the coordinates are multiples of 1/16: adding 256, and
        // the lattice offset after it, loses no bits, so the fraction inside the cell stays the
        // same.
        const float n2 = noise2(p.x, p.y), n3 = noise3(p);
        // A value of 0 at these points would let the comparisons below pass for a field that is
        // zero everywhere.
        EXPECT_NE(n3, 0.0f);
        EXPECT_EQ(noise2(p.x + 256.0f, p.y), n2);
        EXPECT_EQ(noise2(p.x, p.y - 256.0f), n2);
        EXPECT_EQ(noise3(p.x + 256.0f, p.y, p.z), n3);
        EXPECT_EQ(noise3(p.x, p.y + 256.0f, p.z), n3);
        EXPECT_EQ(noise3(p.x, p.y, p.z - 256.0f), n3);
    }
}

TEST(GradientNoise, IsSmoothAndStaysWithinOne)
{
    float largest = 0.0f;
    for (float x = 0.0f; x < 16.0f; x += 0.0625f)
        for (float y = 0.0f; y < 4.0f; y += 0.3125f) {
            const float a = noise3(x, y, 0.5f * x);
            largest = std::max(largest, std::fabs(a));
            EXPECT_LE(std::fabs(a), 1.0f);
            // A step of 0.001 may change the value by less than 0.01, which bounds the slope at
            // about 10 and would expose a jump at a cell border.
            EXPECT_LT(std::fabs(noise3(x + 0.001f, y, 0.5f * x) - a), 0.01f);
            EXPECT_LT(std::fabs(noise2(x, y + 0.001f) - noise2(x, y)), 0.01f);
        }
    // Without a lower bound on the largest value, noise that is 0 everywhere would pass the range
    // and smoothness checks.
    EXPECT_GT(largest, 0.2f);
}

TEST(GradientNoise, PeriodicFormsRepeatWithTheirMaskAndEqualThePlainFormAtMask255)
{
    struct Case {
        int32_t maskX, maskY, maskZ;
    };
    // Mask 0 is a period of 1, where all cells share one gradient. The masks 1, 3 and 7 give
    // periods 2, 4 and 8, so an axis that used another axis's mask would be noticed.
    const Case cases[] = {{0, 0, 0}, {1, 3, 7}, {15, 15, 15}, {255, 31, 127}};
    for (const Case& c : cases)
        for (const CVector3f& p : kOffLattice) {
            const float n3 = noise3Periodic(p.x, p.y, p.z, c.maskX, c.maskY, c.maskZ);
            // Each axis moves by its own period, mask + 1, while the other two stay put; the y
            // axis moves down to cover the negative direction too.
            EXPECT_EQ(noise3Periodic(p.x + float(c.maskX + 1), p.y, p.z, c.maskX, c.maskY, c.maskZ), n3);
            EXPECT_EQ(noise3Periodic(p.x, p.y - float(c.maskY + 1), p.z, c.maskX, c.maskY, c.maskZ), n3);
            EXPECT_EQ(noise3Periodic(p.x, p.y, p.z + float(c.maskZ + 1), c.maskX, c.maskY, c.maskZ), n3);
            // The two-dimensional form has one mask for both axes, so x and y move by the same
            // period, here in opposite directions.
            const float n2 = noise2Periodic(p.x, p.y, c.maskY);
            EXPECT_EQ(noise2Periodic(p.x + float(c.maskY + 1), p.y - float(c.maskY + 1), c.maskY), n2);
        }
    for (const CVector3f& p : kOffLattice) {
        EXPECT_EQ(noise2Periodic(p.x, p.y, 255), noise2(p.x, p.y));
        EXPECT_EQ(noise3Periodic(p.x, p.y, p.z, 255, 255, 255), noise3(p));
        // Only the mask's low eight bits count: larger masks never index past the tables.
        EXPECT_EQ(noise2Periodic(p.x, p.y, 511), noise2(p.x, p.y));
        // -1, 0x7fffffff and 511 all have their low eight bits set, so each acts as mask 255 and
        // the result equals the plain form.
        EXPECT_EQ(noise3Periodic(p.x, p.y, p.z, -1, 0x7fffffff, 256 + 255), noise3(p));
    }
}

TEST(GradientNoise, CoordinatesOutsideTheLatticeRangeStayInTheTables)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // No particular value is expected for these coordinates, only a finite one. The loop puts each
    // of them through all three dimensions and a periodic form.
    for (float v : {inf, -inf, nan, 3e9f, -3e9f, 1e30f, -1e30f}) {
        EXPECT_TRUE(std::isfinite(noise1(v))) << v;
        EXPECT_TRUE(std::isfinite(noise2(v, 0.5f))) << v;
        EXPECT_TRUE(std::isfinite(noise3(0.5f, v, 0.5f))) << v;
        EXPECT_TRUE(std::isfinite(noise3Periodic(0.5f, 0.5f, v, 7, 7, 7))) << v;
    }
}

TEST(GradientNoise, KindChoosesTheDimension)
{
    const CVector3f p(1.3f, 2.6f, 3.9f);
    struct Case {
        int kind;
        float expected;
    };
    // The kinds 4 and -1 lie on either side of the named ones and must both fall through to three
    // dimensions. Expected and actual values come from the same filled tables, so they can be
    // compared exactly.
    const Case cases[] = {{0, 0.0f},      {1, noise1(p.x)}, {2, noise2(p.x, p.y)},
                          {3, noise3(p)}, {4, noise3(p)},   {-1, noise3(p)}};
    for (const Case& c : cases)
        EXPECT_EQ(noiseByKind(p, c.kind), c.expected) << c.kind;
}

TEST(Turbulence, SumsAbsoluteNoiseOverHalvingFrequencies)
{
    const CVector3f p(0.3f, 1.7f, 2.2f);
    EXPECT_EQ(turbulence(p, 0.5f), 0.0f);
    EXPECT_EQ(turbulence(p, 0.0f), 0.0f);
    // Frequency 1 gives exactly one term, undivided, because the next frequency, 0.5, is already
    // below the limit.
    EXPECT_EQ(turbulence(p, 1.0f), std::fabs(noise3(p)));
    const float three = std::fabs(noise3(p * 4.0f)) / 4.0f + std::fabs(noise3(p * 2.0f)) / 2.0f + std::fabs(noise3(p));
    EXPECT_FLOAT_EQ(turbulence(p, 4.0f), three);
    // Frequencies needn't be powers of two: 7 gives terms at 7, 3.5 and 1.75, and 0.875 ends the
    // sum.
    EXPECT_FLOAT_EQ(turbulence(p, 7.0f), std::fabs(noise3(p * 7.0f)) / 7.0f + std::fabs(noise3(p * 3.5f)) / 3.5f +
                                             std::fabs(noise3(p * 1.75f)) / 1.75f);
    // An infinite frequency would never halve below 1: it sums nothing.
    EXPECT_EQ(turbulence(p, std::numeric_limits<float>::infinity()), 0.0f);
}

TEST(Turbulence, PeriodicFormTilesEvery256Units)
{
    // 1024 sums eleven octaves. Their period falls from 256 to 1 by the time the frequency is 4
    // and stays at 1 for the last two.
    for (float frequency : {1.0f, 2.0f, 8.0f, 256.0f, 1024.0f})
        for (const CVector3f& p : kOffLattice) {
            const float t = periodicTurbulence2(p.x, p.y, frequency);
            EXPECT_GE(t, -1.0f);
            EXPECT_LE(t, 1.0f);
            // A move of 256 becomes 256 times the frequency inside the noise. From frequency 8,
            // the second octave moves by 1024, which is eight of its periods of 128.
            EXPECT_EQ(periodicTurbulence2(p.x + 256.0f, p.y, frequency), t) << frequency;
            EXPECT_EQ(periodicTurbulence2(p.x, p.y - 256.0f, frequency), t) << frequency;
        }
    const CVector3f p = kOffLattice[1];
    EXPECT_EQ(periodicTurbulence2(p.x, p.y, 0.5f), 0.0f);
    EXPECT_EQ(periodicTurbulence2(p.x, p.y, 1.0f), noise2(p.x, p.y)) << "signed, not absolute";
    // The two octaves have frequencies 2 and 1, so their periods are 256 and 128 and their masks
    // 255 and 127.
    EXPECT_FLOAT_EQ(periodicTurbulence2(p.x, p.y, 2.0f),
                    noise2Periodic(p.x * 2, p.y * 2, 255) / 2 + noise2Periodic(p.x, p.y, 127));
}

TEST(Turbulence, CoverCurveRisesFromZeroWhereTheTurbulenceIsLow)
{
    const float cover = 0.45f, sharpness = 0.2f;
    int clear = 0, clouded = 0;
    for (float x = 0.0f; x < 32.0f; x += 0.5f)
        for (float y = 0.0f; y < 32.0f; y += 0.5f) {
            // Dividing by 8 and starting at frequency 4 makes the first octave read at half of x
            // and y, so the grid samples points between the lattice points as well as on them.
            const float c = coverCurve(x / 8.0f, y / 8.0f, 4.0f, cover, sharpness);
            const float t = periodicTurbulence2(x / 8.0f, y / 8.0f, 4.0f);
            const float a = std::max(cover - (t + 1.0f) * 0.5f, 0.0f);
            EXPECT_FLOAT_EQ(c, (1.0f - std::pow(sharpness, a)) / (1.0f - std::pow(sharpness, cover)));
            EXPECT_GE(c, 0.0f);
            // The density reaches 1 only when a equals cover, which needs a turbulence of -1;
            // anything higher gives a smaller a and a lower density.
            EXPECT_LE(c, 1.0f);
            (c == 0.0f ? clear : clouded) += 1;
        }
    // Both counts must be above 0, so that the formula is known to have been checked on the
    // clamped side and on the rising side.
    EXPECT_GT(clear, 0);
    EXPECT_GT(clouded, 0);
    // At a lattice point the turbulence is 0: half the range, above a cover of 0.45, so clear sky.
    EXPECT_EQ(coverCurve(3.0f, 5.0f, 1.0f, cover, sharpness), 0.0f);
}

TEST(GradientNoise, ClampfKeepsValuesWithinTheBounds)
{
    struct Case {
        float value, expected;
    };
    // The bounds themselves are included, as they must come back unchanged, together with a value
    // on each side and one between.
    const Case cases[] = {{-2.0f, -1.0f}, {-1.0f, -1.0f}, {0.25f, 0.25f}, {1.0f, 1.0f}, {7.0f, 1.0f}};
    for (const Case& c : cases)
        EXPECT_EQ(clampf(c.value, -1.0f, 1.0f), c.expected) << c.value;
    // Evaluated while compiling, so the build fails if clampf can no longer be used in constant
    // expressions.
    static_assert(clampf(3.0f, 0.0f, 2.0f) == 2.0f);
}
