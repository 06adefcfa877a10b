// The fractal sums: octaves and their weights, fractional octave counts, the refused counts, and
// weight tables that do not depend on what was called before.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "engine/noise/FractalNoise.h"
#include "engine/noise/Noise.h"

using namespace Tk3D;

namespace {

const CVector3f kPoint(0.37f, 1.21f, 2.93f);

// Octave i of a sum: the noise at p * lacunarity^i and its weight (lacunarity^i)^-H.
float octaveNoise(const CVector3f& p, float lacunarity, int i)
{
    // The point is scaled step by step, so octave 2 at lacunarity 2 reads kPoint at (1.48, 4.84,
    // 11.72).
    CVector3f q = p;
    for (int k = 0; k < i; ++k)
        q *= lacunarity;
    return noise3(q);
}
float octaveWeight(float H, float lacunarity, int i)
{
    // Computed in double and rounded once at the end. H 0.5, lacunarity 2 and octave 2 give 4^-0.5
    // = 0.5; with H 0 every octave weighs 1.
    return float(std::pow(std::pow(double(lacunarity), i), -double(H)));
}

// The sums written out from their definitions, for comparison.
float expectedFbm(const CVector3f& p, float H, float lacunarity, int whole, float fraction)
{
    float value = 0.0f;
    for (int i = 0; i < whole; ++i)
        value += octaveNoise(p, lacunarity, i) * octaveWeight(H, lacunarity, i);
    // Octaves count from 0, so index `whole` is the first one not yet summed. A fraction of 0
    // leaves the sum as it is.
    return value + fraction * octaveNoise(p, lacunarity, whole) * octaveWeight(H, lacunarity, whole);
}
float expectedMultifractal(const CVector3f& p, float H, float lacunarity, int whole, float fraction, float offset)
{
    // A product has to start from 1. With no whole octave, as for a count of 0.25, this 1 stays
    // and only the fractional term is added to it.
    float value = 1.0f;
    for (int i = 0; i < whole; ++i)
        value *= octaveNoise(p, lacunarity, i) * offset * octaveWeight(H, lacunarity, i);
    // The fractional octave is added, not multiplied in, and it takes no offset.
    return value + fraction * octaveNoise(p, lacunarity, whole) * octaveWeight(H, lacunarity, whole);
}
float expectedHybrid(const CVector3f& p, float H, float lacunarity, int whole, float fraction, float offset)
{
    float result = (octaveNoise(p, lacunarity, 0) + offset) * octaveWeight(H, lacunarity, 0);
    // Octave 0 sets the weight of octave 1, and from then on each increment sets the weight of the
    // next octave, so a small contribution also damps the detail that follows it.
    float weight = result;
    int i = 1;
    for (; i < whole; ++i) {
        // The weight is limited from above only; a negative one passes through and turns the sign
        // of the next increment's factor.
        weight = std::min(weight, 1.0f);
        const float increment = weight * (octaveNoise(p, lacunarity, i) + offset) * octaveWeight(H, lacunarity, i);
        result += increment;
        weight = increment;
    }
    // i is at least 1 here, even when `whole` is 0, because octave 0 was taken before the loop.
    // The fractional term uses neither the running weight nor the offset.
    return result + fraction * octaveNoise(p, lacunarity, i) * octaveWeight(H, lacunarity, i);
}

constexpr float kTolerance = 1e-6f;

} // namespace

TEST(FractalNoise, SumsWeightedOctavesAndAFractionOfTheNextOne)
{
    struct Case {
        float H, lacunarity, octaves;
        int whole;
        float fraction;
    };
    // The split into whole and fraction is written by hand so that the expected sums don't repeat
    // the tested code's own splitting. 0.25 has no whole octave, 9.75 reaches index 9, the last
    // weight, and H 0 makes all weights equal.
    const Case cases[] = {
        {0.5f, 2.0f, 1.0f, 1, 0.0f},   {0.5f, 2.0f, 2.0f, 2, 0.0f},   {0.5f, 2.0f, 2.5f, 2, 0.5f},
        {1.0f, 2.5f, 0.25f, 0, 0.25f}, {0.8f, 1.9f, 9.75f, 9, 0.75f}, {0.0f, 2.0f, 4.0f, 4, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "H " << c.H << ", lacunarity " << c.lacunarity << ", octaves " << c.octaves);
        EXPECT_NEAR(fractalNoise(kPoint, c.H, c.lacunarity, c.octaves),
                    expectedFbm(kPoint, c.H, c.lacunarity, c.whole, c.fraction), kTolerance);
        EXPECT_NEAR(multifractal(kPoint, c.H, c.lacunarity, c.octaves, 1.5f),
                    expectedMultifractal(kPoint, c.H, c.lacunarity, c.whole, c.fraction, 1.5f), kTolerance);
        EXPECT_NEAR(hybridMultifractal(kPoint, c.H, c.lacunarity, c.octaves, 0.7f),
                    expectedHybrid(kPoint, c.H, c.lacunarity, c.whole, c.fraction, 0.7f), kTolerance);
    }
}

TEST(FractalNoise, TwoAndAHalfOctavesAddHalfOfTheThirdOctave)
{
    const float H = 0.5f, lacunarity = 2.0f;
    const float third = octaveNoise(kPoint, lacunarity, 2) * octaveWeight(H, lacunarity, 2);
    // If the third octave were 0 here, the differences below would be 0 as well and would prove
    // nothing about the fraction.
    ASSERT_NE(third, 0.0f);
    // Subtracting the sum of two octaves cancels octaves 0 and 1, which leaves just the part of
    // the third that the count added.
    EXPECT_NEAR(fractalNoise(kPoint, H, lacunarity, 2.5f) - fractalNoise(kPoint, H, lacunarity, 2.0f), 0.5f * third,
                kTolerance);
    EXPECT_NEAR(fractalNoise(kPoint, H, lacunarity, 3.0f) - fractalNoise(kPoint, H, lacunarity, 2.0f), third,
                kTolerance);
    // The count fades the next octave in: no jump just above a whole count.
    EXPECT_NEAR(fractalNoise(kPoint, H, lacunarity, 2.001f), fractalNoise(kPoint, H, lacunarity, 2.0f), 1e-3f);
    EXPECT_NEAR(fractalNoise(kPoint, H, lacunarity, 2.999f), fractalNoise(kPoint, H, lacunarity, 3.0f), 1e-3f);
    // The hybrid sum takes octave 0 whole, and a count below 1 adds a fraction of octave 1.
    EXPECT_NEAR(hybridMultifractal(kPoint, H, lacunarity, 0.5f, 0.7f),
                (octaveNoise(kPoint, lacunarity, 0) + 0.7f) +
                    0.5f * octaveNoise(kPoint, lacunarity, 1) * octaveWeight(H, lacunarity, 1),
                kTolerance);
}

TEST(FractalNoise, OctaveCountsOfTenOrMoreAreRefused)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 10 itself is the first refused count. NaN needs its own case because every ordered
    // comparison with it is false, so a plain test for octaves >= 10 would let it through.
    for (float octaves : {10.0f, 10.5f, 11.0f, 1e9f, inf, nan}) {
        SCOPED_TRACE(octaves);
        EXPECT_THROW(fractalNoise(kPoint, 0.5f, 2.0f, octaves), std::out_of_range);
        EXPECT_THROW(multifractal(kPoint, 0.5f, 2.0f, octaves, 1.0f), std::out_of_range);
        EXPECT_THROW(hybridMultifractal(kPoint, 0.5f, 2.0f, octaves, 1.0f), std::out_of_range);
    }
    // EXPECT_THROW checks the type but not the text, so the message is caught by hand. ADD_FAILURE
    // reports the case where nothing is thrown, which would otherwise skip the check silently.
    try {
        fractalNoise(kPoint, 0.5f, 2.0f, 12.5f);
        ADD_FAILURE() << "12.5 octaves were accepted";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "fractal noise octave count 12.5 is not below 10");
    }
    // The largest counts below the limit use the tenth weight and nothing past it.
    EXPECT_NO_THROW(fractalNoise(kPoint, 0.5f, 2.0f, 9.999f));
    EXPECT_NO_THROW(hybridMultifractal(kPoint, 0.5f, 2.0f, 9.999f, 1.0f));
}

TEST(FractalNoise, WeightTablesDoNotDependOnTheOrderOfCalls)
{
    const CVector3f q(4.5f, -2.25f, 7.125f);
    // Each sum alone, with its own H, lacunarity and octave count.
    const float fbm = fractalNoise(q, 0.3f, 2.0f, 3.5f);
    const float multi = multifractal(q, 1.1f, 2.2f, 4.25f, 1.2f);
    const float hybrid = hybridMultifractal(q, 0.7f, 1.8f, 5.5f, 0.6f);
    // The results are compared exactly, since the same arguments must go through the same
    // arithmetic whatever ran before. Repeating the round also makes each sum follow the calls
    // that ended the previous one.
    for (int round = 0; round < 3; ++round) {
        // Other pairs and counts in between, also fewer and more octaves than before.
        EXPECT_EQ(multifractal(q, 1.1f, 2.2f, 4.25f, 1.2f), multi);
        fractalNoise(q, 0.9f, 3.0f, 9.5f);
        EXPECT_EQ(hybridMultifractal(q, 0.7f, 1.8f, 5.5f, 0.6f), hybrid);
        multifractal(q, 0.2f, 2.0f, 1.5f, 1.0f);
        EXPECT_EQ(fractalNoise(q, 0.3f, 2.0f, 3.5f), fbm);
        hybridMultifractal(q, 0.3f, 2.0f, 8.5f, 1.0f);
        // The same H and lacunarity with fewer octaves comes just before the 3.5-octave call, so
        // weights kept from this call alone would be too few for the next.
        fractalNoise(q, 0.3f, 2.0f, 1.5f);
        EXPECT_EQ(fractalNoise(q, 0.3f, 2.0f, 3.5f), fbm);
    }
    // Equal results in every round could still be equally wrong, so the stable values are also
    // compared with the definitions.
    EXPECT_NEAR(fbm, expectedFbm(q, 0.3f, 2.0f, 3, 0.5f), kTolerance);
    EXPECT_NEAR(multi, expectedMultifractal(q, 1.1f, 2.2f, 4, 0.25f, 1.2f), kTolerance);
    EXPECT_NEAR(hybrid, expectedHybrid(q, 0.7f, 1.8f, 5, 0.5f, 0.6f), kTolerance);
}
