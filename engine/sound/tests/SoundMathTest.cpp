/*
 * Checks the sound arithmetic against worked values, without any device. The conversions to
 * hundredths of a decibel and to whole degrees come first, then the distance and cone factors, and
 * last the audible gain that combines them. Edge inputs such as NaN, negative values and zero
 * distances are listed beside the ordinary ones.
 */
#include "engine/sound/SoundMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Tk3D {
namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.14159265f;

// The result is 2000 * log10(gain): 0.5 gives -602 and 0.000011 gives -9917. Gains of 0.00001 or
// less and NaN end at -10000, and gains above 1 stay at 0, as DirectSound cannot amplify.
TEST(SoundMath, GainTable)
{
    const struct {
        float gain;
        int32_t volume;
    } cases[] = {
        {0.0f, -10000},     {0.00001f, -10000}, {-1.0f, -10000}, {std::numeric_limits<float>::quiet_NaN(), -10000},
        {0.000011f, -9917}, {0.01f, -4000},     {0.1f, -2000},   {0.5f, -602},
        {1.0f, 0},          {1.5f, 0},          {2.0f, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gainToDirectSoundVolume(c.gain), c.volume) << c.gain;
}

TEST(SoundMath, VolumeSettingsInHundredthsOfADecibel)
{
    const struct {
        float v;
        int32_t db;
    } cases[] = {
        {0.00001f, -10000}, {0.0f, -10000}, {-1.0f, -10000}, {std::numeric_limits<float>::quiet_NaN(), -10000},
        {1.0f, 0},          {2.0f, 0},      {0.5f, -602},    {0.25f, -1204},
        {0.1f, -2000},      {0.01f, -4000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(volumeToHundredthsDb(c.v), c.db) << c.v;
}

// 0.5 radians is 28.6 degrees and becomes 29, so the result is rounded, not cut off. Negative
// angles give the full 360, not 0.
TEST(SoundMath, ConeAnglesClampAt360Degrees)
{
    const struct {
        float radians;
        uint32_t degrees;
    } cases[] = {
        {kTwoPi, 360}, {7.0f, 360}, {-0.5f, 360}, {-kTwoPi, 360}, {0.0f, 0}, {kPi, 180}, {1.0f, 57}, {0.5f, 29},
    };
    for (const auto& c : cases)
        EXPECT_EQ(coneAngleToDegrees(c.radians), c.degrees) << c.radians;
}

// The factor is 50 only for a deferred buffer that is not playing in software, so a minimum
// distance of 2 gives 100 there and 20 otherwise.
TEST(SoundMath, MaximumDistanceRule)
{
    const struct {
        bool deferred;
        uint32_t status;
        float factor;
    } cases[] = {
        {true, 0, 50},                                   // deferred, not yet playing
        {true, kStatusPlaying | kStatusLocHardware, 50}, // deferred, playing in hardware
        {true, kStatusPlaying, 10},                      // deferred, playing in software
        {false, 0, 10},                                  // software buffer
        {false, kStatusPlaying | kStatusLocHardware, 10},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(maxDistanceFor(2.0f, c.deferred, c.status), 2.0f * c.factor, 1e-3f);
}

// The factor is the minimum distance over the distance, which is held between minimum and maximum:
// 500 counts as 10 and gives 0.1.
TEST(SoundMath, DistanceFactor)
{
    EXPECT_FLOAT_EQ(distanceFactor(0.0f, 1, 10), 1.0f);
    EXPECT_FLOAT_EQ(distanceFactor(1.0f, 1, 10), 1.0f);
    EXPECT_FLOAT_EQ(distanceFactor(3.0f, 1, 10), 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(distanceFactor(10.0f, 1, 10), 0.1f);
    EXPECT_FLOAT_EQ(distanceFactor(500.0f, 1, 10), 0.1f);
    EXPECT_FLOAT_EQ(distanceFactor(5.0f, 0, 0), 0.0f); // no division by a zero maximum
}

TEST(SoundMath, ConeFactorInsideBetweenAndOutside)
{
    EXPECT_FLOAT_EQ(coneFactor(0.1f, 0.5f, 1.0f, 0.8f, 0.2f), 0.8f);
    // 0.75 lies halfway between the half angles 0.5 and 1.0, so the result is halfway between the
    // volumes 0.8 and 0.2.
    EXPECT_FLOAT_EQ(coneFactor(0.75f, 0.5f, 1.0f, 0.8f, 0.2f), 0.5f);
    EXPECT_FLOAT_EQ(coneFactor(1.5f, 0.5f, 1.0f, 0.8f, 0.2f), 0.2f);
    EXPECT_FLOAT_EQ(coneFactor(0.7f, 0.5f, 0.5f, 0.8f, 0.2f), 0.2f); // equal halves: no span to divide by
}

TEST(SoundMath, AudibleGain)
{
    AudibilityInput ahead;
    ahead.hasPosition = true;
    ahead.z = 3;
    ahead.volume = 0.5f;
    EXPECT_FLOAT_EQ(audibleGain(ahead), 0.5f / 3.0f);

    // Straight behind with the default cones: still within half the inside cone.
    AudibilityInput behind = ahead;
    behind.z = -3;
    EXPECT_FLOAT_EQ(audibleGain(behind), 0.5f / 3.0f);

    // Behind, outside a narrow cone.
    AudibilityInput narrow = behind;
    narrow.coneInsideAngle = 1.0f;
    narrow.coneOutsideAngle = 2.0f;
    narrow.coneOutsideVolume = 0.25f;
    // The outside volume replaces the sound's volume of 0.5 instead of scaling it, so the result
    // is 0.25 / 3 and not 0.125 / 3.
    EXPECT_FLOAT_EQ(audibleGain(narrow), 0.25f / 3.0f);

    AudibilityInput far = ahead;
    far.z = 100;
    EXPECT_FLOAT_EQ(audibleGain(far), 0.5f * 0.1f);
}

TEST(SoundMath, SoundAtTheListenerIsInsideItsCone)
{
    AudibilityInput atCamera; // no position: the sound's frame is the camera's own
    atCamera.volume = 0.7f;
    atCamera.coneInsideAngle = 0.1f;
    atCamera.coneOutsideAngle = 0.2f;
    // With an outside volume of 0, a sound wrongly judged to be outside its cone would come out as
    // 0 instead of 0.7.
    atCamera.coneOutsideVolume = 0.0f;
    EXPECT_FLOAT_EQ(audibleGain(atCamera), 0.7f);

    AudibilityInput atOrigin = atCamera; // a to-camera matrix that puts it at distance 0
    atOrigin.hasPosition = true;
    // At distance 0 the direction is undefined, and dividing by the distance would give NaN.
    const float g = audibleGain(atOrigin);
    EXPECT_FALSE(std::isnan(g));
    EXPECT_FLOAT_EQ(g, 0.7f);
}

} // namespace
} // namespace Tk3D
