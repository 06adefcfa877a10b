// The lattice hash, the cell-noise site table computed from its distance rule, and the cell noise
// itself: its range, its continuity across cell borders, and any sign of input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <tuple>

#include "engine/noise/CellNoise.h"

using namespace Tk3D;

namespace {

// n steps of the hash generator, one at a time.
uint32_t hashSteps(uint32_t x, uint32_t n)
{
    for (uint32_t k = 0; k < n; ++k)
        x = 3125u * x + 49u;
    return x;
}

std::tuple<int, int, int, int> siteKey(const CCellSite& s)
{
    return {s.i, s.j, s.k, s.l};
}

} // namespace

TEST(CellNoise, LatticeHashIsTheGeneratorPoweredNTimes)
{
    struct Case {
        uint32_t n, expected;
    };
    const Case cases[] = {{0, 1},
                          {1, 3174},
                          {2, 9918799},
                          {3, hashSteps(1, 3)},
                          {1000, hashSteps(1, 1000)},
                          {65537, hashSteps(1, 65537)}};
    for (const Case& c : cases)
        EXPECT_EQ(lcgPower(c.n), c.expected) << c.n;
    // The generator has the full period 2^32: one step past the last index is the start again.
    EXPECT_EQ(hashSteps(lcgPower(0xffffffffu), 1), 1u);
}

TEST(CellNoise, SiteTableHoldsThe148SitesInReachInLexicographicOrder)
{
    const auto sites = cellNoiseSites();
    ASSERT_EQ(sites.size(), 148u);
    EXPECT_EQ(siteKey(sites[0]), std::make_tuple(1, 1, 1, 3));
    EXPECT_EQ(siteKey(sites[1]), std::make_tuple(1, 1, 1, 4));
    EXPECT_EQ(siteKey(sites[2]), std::make_tuple(1, 1, 1, 5));
    EXPECT_EQ(siteKey(sites[3]), std::make_tuple(1, 1, 2, 3));
    EXPECT_EQ(siteKey(sites.back()), std::make_tuple(4, 4, 4, 2));
    EXPECT_TRUE(std::is_sorted(sites.begin(), sites.end(),
                               [](const CCellSite& a, const CCellSite& b) { return siteKey(a) < siteKey(b); }));
    for (const CCellSite& s : sites) {
        const float half = float(s.l) * 0.5f;
        EXPECT_EQ(s.position[0], float(s.i) + half);
        EXPECT_EQ(s.position[1], float(s.j) + half);
        EXPECT_EQ(s.position[2], float(s.k) + half);
        EXPECT_EQ(s.position[3], half);
        // The row's map is the hash generator applied as many times as the site's index offset.
        const uint32_t delta = uint32_t(s.i) + 500u * uint32_t(s.j) + 250000u * uint32_t(s.k) +
                               125000000u * uint32_t(s.l);
        for (uint32_t n : {0u, 77u, 4000000000u})
            EXPECT_EQ(lcgPower(n) * s.multiplier + s.increment, lcgPower(n + delta));
    }
}

TEST(CellNoise, EveryPlaceAQueryCanTakeFindsAllItsSitesInTheTable)
{
    const auto sites = cellNoiseSites();
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int sample = 0; sample < 200; ++sample) {
        // A place in the query region: fw in [1, 1.5), and 2 to 3 more on the other axes.
        const float fw = 1.0f + 0.5f * unit(random);
        const float f[4] = {fw + 2.0f + unit(random), fw + 2.0f + unit(random), fw + 2.0f + unit(random), fw};
        int inReach = 0;
        for (int i = -3; i <= 9; ++i)
            for (int j = -3; j <= 9; ++j)
                for (int k = -3; k <= 9; ++k)
                    for (int l = -3; l <= 9; ++l) {
                        const float o[4] = {i + l * 0.5f, j + l * 0.5f, k + l * 0.5f, l * 0.5f};
                        float d2 = 0.0f;
                        for (int a = 0; a < 4; ++a)
                            d2 += (o[a] - f[a]) * (o[a] - f[a]);
                        if (d2 >= 1.96f)
                            continue;
                        ++inReach;
                        EXPECT_TRUE(
                            std::any_of(sites.begin(), sites.end(),
                                        [&](const CCellSite& s) { return siteKey(s) == std::make_tuple(i, j, k, l); }))
                            << i << ' ' << j << ' ' << k << ' ' << l;
                    }
        EXPECT_GT(inReach, 0);
    }
}

TEST(CellNoise, ValuesLieInZeroToOneAndChangeSmoothlyAcrossCellBorders)
{
    float low = 1.0f, high = 0.0f;
    for (float x = -1.0f; x < 1.0f; x += 0.0137f)
        for (float t : {0.0f, 0.05f, 0.33f, -0.4f}) {
            const float v = cellNoise({x, 0.31f, -0.27f}, t);
            ASSERT_GE(v, 0.0f);
            ASSERT_LT(v, 1.0f);
            low = std::min(low, v);
            high = std::max(high, v);
            EXPECT_LT(std::fabs(cellNoise({x + 1e-4f, 0.31f, -0.27f}, t) - v), 0.01f) << x << ' ' << t;
        }
    EXPECT_GT(high - low, 0.3f);
    // Either side of cell borders (multiples of 0.1 in x, of 0.05 in t) and of zero.
    for (float border : {0.0f, 0.1f, 0.3f, -0.2f}) {
        const float below = cellNoise({border - 2e-5f, 0.13f, 0.57f}, 0.0f);
        const float above = cellNoise({border + 2e-5f, 0.13f, 0.57f}, 0.0f);
        EXPECT_NEAR(below, above, 2e-3f) << border;
    }
    for (float border : {0.05f, 0.1f, -0.05f})
        EXPECT_NEAR(cellNoise({0.43f, 0.13f, 0.57f}, border - 1e-5f), cellNoise({0.43f, 0.13f, 0.57f}, border + 1e-5f),
                    2e-3f)
            << border;
}

TEST(CellNoise, InfiniteAndHugeInputsGiveAValueInRange)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float v : {inf, -inf, nan, 1e30f, -3e9f}) {
        const float a = cellNoise({v, 0.5f, 0.5f}, 0.25f), b = cellNoise({0.5f, 0.5f, 0.5f}, v);
        EXPECT_TRUE(a >= 0.0f && a < 1.0f) << v;
        EXPECT_TRUE(b >= 0.0f && b < 1.0f) << v;
    }
}
