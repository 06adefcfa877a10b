// The sky's derived look: the gradient and the time-of-day blend, the state at day, sunset and
// night and for mirrored sun angles, the sky colour, the star file and which stars show, and the
// fog colour of the horizon.
#include "engine/sky/SkyState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/sky/tests/SkyTestWeather.h"
#include "engine/text/StructuredDataText.h"
#include "engine/text/tests/ReadText.h"
#include "tests/support/MatrixNear.h"

using namespace Tk3D;

namespace {

std::vector<CStar> starsOf(const std::string& text)
{
    CStructuredDataText reader;
    reader.open(text.data(), text.size());
    return readStarList(reader);
}

} // namespace

TEST(SkyGradient, GradientFactorAboveAndBelowTheHorizon)
{
    struct Case {
        float x, p, expected;
    };
    const Case cases[] = {
        {0.0f, 2.0f, 1.0f},
        {kSkyHalfPi, 2.0f, 0.0f},
        {kSkyPi, 2.0f, -1.0f},
        {kSkyPi / 4.0f, 2.0f, 0.75f}, // 1 - 0.5^2
        {kSkyPi / 4.0f, 1.0f, 0.5f},
        {3.0f * kSkyPi / 4.0f, 2.0f, 0.0625f - 1.0f}, // the exponent below the horizon is p p
        {3.0f * kSkyPi / 4.0f, 3.0f, 0.001953125f - 1.0f},
        {3.0f * kSkyPi / 4.0f, 1.0f, -0.5f},
        {-1.5f, 2.5f, 1.0f}, // outside 0..pi: the nearer end
        {4.0f, 2.5f, -1.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(gradientFactor(c.x, c.p), c.expected, 1e-5f) << "x " << c.x << " p " << c.p;
}

TEST(SkyGradient, BlendDaytimeRunsFromNightThroughSunsetToDay)
{
    const CDaytimeColor c{CVector3f(1, 0.5f, 0), CVector3f(0.5f, 0.5f, 0.5f), CVector3f(0, 0, 1)};
    struct Case {
        float t;
        CVector3f expected;
    };
    const Case cases[] = {
        {1.0f, CVector3f(1, 0.5f, 0)},         {0.0f, CVector3f(0.5f, 0.5f, 0.5f)},     {-1.0f, CVector3f(0, 0, 1)},
        {0.5f, CVector3f(0.75f, 0.5f, 0.25f)}, {-0.5f, CVector3f(0.25f, 0.25f, 0.75f)},
    };
    for (const Case& k : cases)
        Testing::expectVectorNear(blendDaytime(c, k.t), k.expected);
    EXPECT_FLOAT_EQ(blendDaytime(CVector3f(3, 2, 1), 0.5f), 2.5f);
    EXPECT_FLOAT_EQ(blendDaytime(CVector3f(3, 2, 1), -1.0f), 1.0f);
}

TEST(SkyDerivedState, DaySunsetAndNight)
{
    const CWeather w = Testing::skyTestWeather();

    const CSkyState day = deriveSkyState(w, 0.0f);
    EXPECT_FLOAT_EQ(day.dayFactor, 1.0f);
    Testing::expectVectorNear(day.haze, w.haze.day);
    Testing::expectVectorNear(day.sky, w.sky.day);
    Testing::expectVectorNear(day.sunDisk, w.sunDisk.day);
    EXPECT_FLOAT_EQ(day.sunDiskSize, w.sunDiskSize.x);
    EXPECT_EQ(day.nightFade, 0.0f);
    EXPECT_EQ(moonAlphaByte(day.nightFade), 0);

    const CSkyState dusk = deriveSkyState(w, kSkyHalfPi);
    EXPECT_NEAR(dusk.dayFactor, 0.0f, 1e-6f);
    Testing::expectVectorNear(dusk.clouds, w.clouds.sunset);
    Testing::expectVectorNear(dusk.sunGlow, w.sunGlow.sunset);
    Testing::expectVectorNear(dusk.ambientLight, w.ambientLight.sunset);
    EXPECT_NEAR(dusk.nightFade, 0.025f, 1e-6f);
    EXPECT_EQ(moonAlphaByte(dusk.nightFade), 64);

    for (float a : {1.83259571f, 1.9f, 2.5f, kSkyPi}) {
        const CSkyState night = deriveSkyState(w, a);
        EXPECT_FLOAT_EQ(night.nightFade, 0.1f) << a;
        EXPECT_EQ(moonAlphaByte(night.nightFade), 255) << a;
    }
    Testing::expectVectorNear(deriveSkyState(w, kSkyPi).sky, w.sky.night);
}

TEST(SkyDerivedState, MirroredSunAnglesShareTheirColoursButNotTheirDirection)
{
    const CWeather w = Testing::skyTestWeather();
    for (float a : {0.3f, kSkyHalfPi, 1.9f}) {
        const CSkyState plus = deriveSkyState(w, a), minus = deriveSkyState(w, -a);
        Testing::expectVectorNear(plus.sky, minus.sky, 0.0f);
        Testing::expectVectorNear(plus.sunLight, minus.sunLight, 0.0f);
        EXPECT_EQ(plus.nightFade, minus.nightFade);
        // The third row of the sun direction points from the sun to the scene: (sin a, -cos a, 0).
        EXPECT_NEAR(plus.sunDirection(2, 0), std::sin(a), 1e-6f);
        EXPECT_NEAR(minus.sunDirection(2, 0), -std::sin(a), 1e-6f);
        EXPECT_NEAR(plus.sunDirection(2, 1), -std::cos(a), 1e-6f);
    }
    EXPECT_EQ(skyDomeTurn(0.0f), CMatrix::rotationY(kSkyPi));
    EXPECT_EQ(skyDomeTurn(-0.1f), CMatrix());
}

TEST(SkyColour, ZenithHorizonAndTheSunsGlow)
{
    const CSkyState s = deriveSkyState(Testing::skyTestWeather(), 0.0f);
    // Far from the sun (y = 2 pi) nothing of the glow is left.
    Testing::expectVectorNear(skyColor(s, 0.0f, 2.0f * kSkyPi), s.sky);
    Testing::expectVectorNear(skyColor(s, kSkyHalfPi, 2.0f * kSkyPi), s.haze);
    Testing::expectVectorNear(skyColor(s, 2.0f, 2.0f * kSkyPi), s.haze); // below the horizon: the horizon's gradient
    // Looking at the sun: the glow colour itself.
    Testing::expectVectorNear(skyColor(s, 0.0f, 0.0f), s.sunGlow);
    // Half way round from the sun at the horizon: the horizon's exponent on 1/2.
    const CVector3f half = skyColor(s, kSkyHalfPi, kSkyPi);
    Testing::expectVectorNear(half, s.haze + (s.sunGlow - s.haze) * std::pow(0.5f, s.sunHazeGradientPower));
}

TEST(SkyStars, TheFileIsReadToItsEnd)
{
    const std::vector<CStar> stars = starsOf("// azimuth elevation intensity\n10 20 1\n{ 30 40 0.5 }\n-5 -10 2");
    ASSERT_EQ(stars.size(), 3u);
    EXPECT_EQ(stars[1].azimuth, 30.0f);
    EXPECT_EQ(stars[1].elevation, 40.0f);
    EXPECT_EQ(stars[1].brightness, 0.5f);
    EXPECT_EQ(stars[2].elevation, -10.0f);
    EXPECT_TRUE(starsOf("").empty());
    EXPECT_TRUE(starsOf("  // no stars tonight\n").empty());
}

TEST(SkyStars, ADamagedFileRaisesTheReadersErrorWithItsPosition)
{
    auto read = [](CStructuredDataText& reader) { readStarList(reader); };
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"10 20 1\n30 x 1", "Float expected"},
        {"10 20 1\n30 40", "Attempt to read element past the end of text"},
        {"10 20 1 }", "Unmatched }"},
        {"{ 10 20 1 5 }", "Attempt to leave section before all data is read"},
        {"{ 10 20", "Unmatched {"},
    };
    for (const auto& c : cases) {
        const std::string error = Testing::readTextError(c.text, read);
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.text << ": " << error;
        EXPECT_NE(error.find(", line "), std::string::npos) << "the position: " << error;
    }
}

TEST(SkyStars, OnlyStarsAboveTheHorizonBrightEnoughAndClearOfTheMoonShow)
{
    const CWeather w = Testing::skyTestWeather();
    const CSkyState night = deriveSkyState(w, 2.0f);
    const float moon = kSkyPi;
    const float moonDegrees = 180.0f;
    const struct {
        CStar star;
        bool shows;
        const char* what;
    } cases[] = {
        {{90, 45, 1}, true, "a plain star"},
        {{90, 0, 1}, false, "on the horizon"},
        {{90, -10, 1}, false, "below the horizon"},
        {{90, 45, 0}, false, "intensity 0"},
        {{90, 45, -1}, false, "negative intensity"},
        {{90, 45, 0.00001f}, false, "too faint"},
        {{moonDegrees + 1.0f, moonDegrees - 1.0f, 1}, false, "behind the moon on both axes"},
        {{moonDegrees + 1.0f, 45, 1}, true, "the moon's azimuth only"},
        {{90, moonDegrees - 1.0f, 1}, true, "the moon's elevation only"},
    };
    for (const auto& c : cases) {
        std::vector<CStar> visible;
        selectVisibleStars({c.star}, w, night, moon, visible);
        EXPECT_EQ(visible.size(), c.shows ? 1u : 0u) << c.what;
    }

    // The brightness: 25 k m^2 sqrt(z), m the largest channel of the disk colour at the star's height.
    std::vector<CStar> visible;
    selectVisibleStars({{90, 90, 4}}, w, night, moon, visible);
    ASSERT_EQ(visible.size(), 1u);
    EXPECT_NEAR(visible[0].azimuth, kSkyHalfPi, 1e-6f);
    EXPECT_NEAR(visible[0].brightness, 25.0f * 0.1f * 1.0f * 2.0f, 1e-4f);
    Testing::expectVectorNear(starDirection(visible[0]), CVector3f(0, 1, 0), 1e-6f);

    // By day no star shows.
    selectVisibleStars({{90, 45, 1}}, w, deriveSkyState(w, 0.0f), moon, visible);
    EXPECT_TRUE(visible.empty());
}

TEST(SkyStars, TwinkleFollowsTheNoise)
{
    const CStar star{1.0f, 1.0f, 1.0f};
    // At an integer input the noise is 0: alpha = channel byte of 0.5.
    EXPECT_EQ(starTwinkleAlpha(star, -60.0f), 128);
    const CStar bright{0.0f, 0.0f, 4.0f};
    EXPECT_EQ(starTwinkleAlpha(bright, 2.0f), 255) << "(0 + 0.5) 4 is past 1";
}

TEST(SkyFog, HorizonAverageAndTheViewDirection)
{
    const CSkyState s = deriveSkyState(Testing::skyTestWeather(), 1.0f);
    const float a = 1.0f;
    const CVector3f c1 = skyColor(s, kSkyHalfPi, kSkyHalfPi - a), c2 = skyColor(s, kSkyHalfPi, kSkyHalfPi + a);
    const CVector3f average = (c2 + (c1 + c2) * 0.5f) * 0.5f;
    const CMatrix turn = skyDomeTurn(a);

    // While an environment map is drawn: the plain average, whatever the camera looks at.
    const CMatrix lookingUp = CMatrix::rotationX(-kSkyHalfPi);
    Testing::expectVectorNear(skyFogColour(s, &lookingUp, turn, true), average);
    Testing::expectVectorNear(skyFogColour(s, nullptr, turn, true), average);

    // Looking along the horizon (no camera matrix: +z): the horizon at right angles to the sun.
    Testing::expectVectorNear(skyFogColour(s, nullptr, turn, false), skyColor(s, kSkyHalfPi, kSkyHalfPi));
    // Looking towards the sun's side (-x in the sky's space, +x once the dome's turn is undone).
    const CMatrix towardsSun = CMatrix::rotationY(-kSkyHalfPi);
    Testing::expectVectorNear(skyFogColour(s, &towardsSun, turn, false), skyColor(s, kSkyHalfPi, kSkyHalfPi - a),
                              1e-4f);
    // Straight up: only the average counts.
    Testing::expectVectorNear(skyFogColour(s, &lookingUp, turn, false), average, 1e-4f);
}
