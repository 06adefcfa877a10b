// Gradient noise: the draws of the first call, zeros at the lattice, the period, smoothness, and
// tables that follow from the seed and the values drawn before them.
#include "engine/noise/Noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "engine/core/Random.h"

using namespace Tk3D;

// Runs first in this program: nothing has filled the tables yet.
TEST(Noise, FirstCallDrawsExactly1791Values)
{
    seedRandom(5);
    const uint64_t before = randomDrawCount();
    noise1(0.25f);
    // 1536 + 255 = 1791. Six draws per lattice entry equal the 1 + 2 + 3 components of g1, g2 and
    // g3.
    EXPECT_EQ(randomDrawCount() - before, 256u * 6u + 255u);
    const uint64_t afterFirst = randomDrawCount();
    noise1(17.5f);
    noise1(-3.2f);
    EXPECT_EQ(randomDrawCount(), afterFirst) << "the tables are filled once";
}

TEST(Noise, TablesHoldAPermutationUnitGradientsAndTheirRepeats)
{
    const CNoiseTables& t = noiseTables();
    // The set drops duplicates, so 256 distinct integers with smallest 0 and largest 255 can only
    // be each of 0..255 once.
    std::set<int32_t> values(t.permutation, t.permutation + kNoiseLattice);
    EXPECT_EQ(values.size(), 256u);
    EXPECT_EQ(*values.begin(), 0);
    EXPECT_EQ(*values.rbegin(), 255);
    for (int i = 0; i < kNoiseLattice; ++i) {
        // The one-dimensional gradients are plain values in a half-open range; only g2 and g3 have
        // unit length.
        EXPECT_GE(t.g1[i], -1.0f);
        EXPECT_LT(t.g1[i], 1.0f);
        EXPECT_NEAR(std::hypot(t.g2[i][0], t.g2[i][1]), 1.0f, 1e-5f);
        EXPECT_NEAR(std::sqrt(t.g3[i][0] * t.g3[i][0] + t.g3[i][1] * t.g3[i][1] + t.g3[i][2] * t.g3[i][2]), 1.0f,
                    1e-5f);
    }
    // The first 258 entries repeat behind the lattice, so an index from 256 to 513 reads the same
    // entry as that index less 256.
    for (int i = 0; i < kNoiseLattice + 2; ++i) {
        EXPECT_EQ(t.permutation[kNoiseLattice + i], t.permutation[i]) << i;
        EXPECT_EQ(t.g1[kNoiseLattice + i], t.g1[i]) << i;
        EXPECT_EQ(t.g2[kNoiseLattice + i][1], t.g2[i][1]) << i;
        EXPECT_EQ(t.g3[kNoiseLattice + i][2], t.g3[i][2]) << i;
    }
}

TEST(Noise, ZeroAtEveryIntegerAndPeriod256)
{
    // Runs past a full period on both sides of zero, so negative integers and wrapped ones are
    // covered.
    for (int x = -300; x <= 300; ++x)
        EXPECT_EQ(noise1(float(x)), 0.0f) << x;
    for (float x : {0.1f, 0.5f, 3.75f, 100.3f, 200.9f, -7.4f})
        EXPECT_EQ(noise1(x), noise1(x + 256.0f)) << x;
    // Not zero everywhere, bounded, and smooth: small steps give small changes.
    float largest = 0.0f;
    for (float x = 0.0f; x < 64.0f; x += 0.125f) {
        const float a = noise1(x), b = noise1(x + 0.001f);
        largest = std::max(largest, std::fabs(a));
        EXPECT_LE(std::fabs(a), 1.0f);
        // A change below 0.01 over a step of 0.001 bounds the slope at about 10.
        EXPECT_LT(std::fabs(a - b), 0.01f) << x;
    }
    EXPECT_GT(largest, 0.05f);
}

TEST(Noise, SameSeedAndPriorDrawsGiveTheSameTables)
{
    auto fill = [](uint32_t seed, int priorDraws) {
        seedRandom(seed);
        for (int i = 0; i < priorDraws; ++i)
            nextRandom();
        const uint64_t before = randomDrawCount();
        // Unlike noise1, which fills the tables once, initNoise draws all the values again on each
        // call.
        initNoise();
        EXPECT_EQ(randomDrawCount() - before, 1791u);
        CNoiseTables copy;
        // noiseTables() gives a reference to the shared tables, which the next fill overwrites;
        // the comparison needs a copy.
        std::memcpy(&copy, &noiseTables(), sizeof copy);
        return copy;
    };
    const CNoiseTables a = fill(42, 3);
    // Taken before the second fill, while the tables of the first are still in place.
    const float sample = noise1(12.34f);
    const CNoiseTables b = fill(42, 3);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    EXPECT_EQ(noise1(12.34f), sample);
    const CNoiseTables c = fill(42, 4);
    EXPECT_NE(std::memcmp(&a, &c, sizeof a), 0) << "one more prior draw gives other tables";
}
