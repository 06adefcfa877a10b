/*
 * Checks how an alpha turns elapsed milliseconds into a float, first from tables of fixed times
 * and then against the running frame clock. The table tests compare the stateful object and, in
 * the first table, the static alphaAt with one expected number. The clock tests share the global
 * frameClock, so they advance it by steps and assume no absolute start time. Their order of calls
 * matters: a read links the alpha to the clock, an advance then makes it stale, and the next read
 * adds the elapsed time. A parameter change breaks that link until the value is read again.
 */
#include "engine/animation/Alpha.h"

#include <gtest/gtest.h>

#include <climits>

#include "engine/animation/tests/TestKit.h"
#include "engine/core/Clock.h"

using namespace Tk3D;
using Tk3D::Testing::holds;

namespace {

// One table row: the settings of an alpha and the value it must give at that time, with times in
// milliseconds. A loopCount of 0 or less means unlimited loops.
struct AlphaCase {
    int32_t time;
    int32_t duration;
    int32_t loopCount;
    bool extrapolate;
    bool invert;
    float expected;
};

// The constructor takes loop count, duration and time, which is not the order of the fields in a
// row. All three are plain integers, so a swapped pair would compile and only show as wrong
// values.
JPtr<JAlpha> alphaWith(const AlphaCase& c)
{
    JPtr<JAlpha> alpha = makeJ<JAlpha>(c.loopCount, c.duration, c.time);
    alpha->setExtrapolate(c.extrapolate);
    alpha->setInvert(c.invert);
    return alpha;
}

} // namespace

// Within the loops the alpha is the remainder of time by duration, so 2500 of 1000 gives 0.5.
// After the last loop it holds at 1, or with extrapolation runs on as time / duration - (loops -
// 1): 2.5 - 1 = 1.5 for two loops. Inversion is applied last, as 1 - alpha. A negative time counts
// as 0, and INT_MAX leaves a remainder of 647.
TEST(Alpha, WorkedValues)
{
    const AlphaCase cases[] = {
        // time, duration, loops, extrapolate, invert, alpha
        {0, 1000, 0, false, false, 0.0f},         {0, 1000, 0, false, true, 1.0f},
        {-300, 1000, 0, false, false, 0.0f},      {-300, 1000, 0, false, true, 1.0f},
        {2500, 1000, 0, false, false, 0.5f},  // unlimited loops
        {2500, 1000, -1, false, false, 0.5f}, // as the scene reader makes them
        {2500, 1000, 0, false, true, 0.5f},       {250, 1000, 0, false, true, 0.75f},
        {2500, 1000, 2, false, false, 1.0f},                                          // the loops are over: held at 1
        {2500, 1000, 2, false, true, 0.0f},       {2500, 1000, 2, true, false, 1.5f}, // extrapolated
        {1999, 1000, 2, false, false, 0.999f},    {2000, 1000, 2, false, false, 1.0f},
        {2000, 1000, 2, true, false, 1.0f},       {1000, 1000, 1, true, false, 1.0f},
        {1500, 1000, 1, true, false, 1.5f},       {999, 1000, 1, false, false, 0.999f},
        {INT_MAX, 1000, 0, false, false, 0.647f},
    };
    for (const AlphaCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "time " << c.time << ", loops " << c.loopCount << ", extrapolate "
                                          << c.extrapolate << ", invert " << c.invert);
        EXPECT_NEAR(alphaWith(c)->getValue(), c.expected, 1e-5f);
        EXPECT_NEAR(JAlpha::alphaAt(c.time, c.duration, c.loopCount, c.extrapolate, c.invert), c.expected, 1e-5f);
    }
}

// With a 1 ms period each whole millisecond ends a loop, so the remainder is 0. Time 2 of three
// loops is still in the third loop and gives 0, while time 500 is past them and extrapolates to
// 500 - 2 = 498. The values are exact, hence EXPECT_EQ.
TEST(Alpha, PeriodsOfZeroOrLessAreTakenAsOneMillisecond)
{
    const AlphaCase cases[] = {
        {0, 0, 0, false, false, 0.0f},      {500, 0, 0, false, false, 0.0f},       // whole periods only
        {500, -1000, 0, false, true, 1.0f}, {500, INT_MIN, 3, false, false, 1.0f}, // three loops of 1 ms are long over
        {2, 0, 3, false, false, 0.0f},      {500, 0, 3, true, false, 498.0f},
    };
    for (const AlphaCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "time " << c.time << ", duration " << c.duration);
        JPtr<JAlpha> alpha = alphaWith(c);
        const float value = alpha->getValue();
        EXPECT_TRUE(std::isfinite(value));
        EXPECT_EQ(value, c.expected);
        EXPECT_EQ(alpha->getIncreasingAlphaDuration(), c.duration); // stored as given
    }
}

TEST(Alpha, AccumulatesClockTimeBetweenReads)
{
    JPtr<JAlpha> alpha = makeJ<JAlpha>(0, 1000, 0);
    EXPECT_TRUE(alpha->isChanged());
    // A new alpha is not linked to the clock; the first read links it. Clock time from before that
    // read is therefore not counted.
    EXPECT_FALSE(holds(frameClock(), alpha.get()));
    EXPECT_EQ(alpha->getValue(), 0.0f);
    EXPECT_TRUE(holds(frameClock(), alpha.get()));

    frameClock().advance(250);
    EXPECT_FALSE(alpha->isValid());
    EXPECT_NEAR(alpha->getValue(), 0.25f, 1e-6f);
    EXPECT_EQ(alpha->getTime(), 250);

    // A second read in the same frame finds the value valid.
    EXPECT_NEAR(alpha->getValue(), 0.25f, 1e-6f);
    EXPECT_EQ(alpha->getTime(), 250);

    // Unread frames count all at once at the next read.
    frameClock().advance(100);
    frameClock().advance(100);
    frameClock().advance(100);
    EXPECT_NEAR(alpha->getValue(), 0.55f, 1e-6f);
    EXPECT_EQ(alpha->getTime(), 550);
}

// The 5000 ms are pending when setTime is called and are dropped with the link to the clock. The
// next read returns the 250 that was set and takes the clock's present time as its new start, so
// the following 500 ms give 0.75.
TEST(Alpha, SettingTheTimeRestartsTheAccumulationFromTheNextRead)
{
    JPtr<JAlpha> alpha = makeJ<JAlpha>(0, 1000, 0);
    alpha->getValue();
    frameClock().advance(5000);
    alpha->setTime(250);
    EXPECT_TRUE(alpha->isChanged());
    EXPECT_FALSE(holds(frameClock(), alpha.get()));
    EXPECT_NEAR(alpha->getValue(), 0.25f, 1e-6f);
    frameClock().advance(500);
    EXPECT_NEAR(alpha->getValue(), 0.75f, 1e-6f);
}

TEST(Alpha, TimeBetweenAChangeAndTheNextReadIsNotCounted)
{
    JPtr<JAlpha> alpha = makeJ<JAlpha>(0, 1000, 100);
    EXPECT_NEAR(alpha->getValue(), 0.1f, 1e-6f);
    // The flag was already false, yet the call still counts as a change and unlinks the alpha. The
    // first 300 ms pass while it is unlinked and are lost; the read in between links it again, so
    // the second 300 ms bring the time from 100 to 400.
    alpha->setExtrapolate(false);
    frameClock().advance(300);
    EXPECT_NEAR(alpha->getValue(), 0.1f, 1e-6f);
    EXPECT_EQ(alpha->getTime(), 100);
    frameClock().advance(300);
    EXPECT_NEAR(alpha->getValue(), 0.4f, 1e-6f);
}

// At time 500, a duration of 2000 gives 0.25, inverted 0.75. With one loop and time 3000 the raw
// alpha is 1.5: it is held at 1 and inverted to 0, or extrapolated and inverted to 1 - 1.5 = -0.5.
TEST(Alpha, EveryParameterChangeIsStructural)
{
    JPtr<JAlpha> alpha = makeJ<JAlpha>(0, 1000, 500);
    EXPECT_NEAR(alpha->getValue(), 0.5f, 1e-6f);
    alpha->setInvert(true);
    EXPECT_FALSE(alpha->isValid());
    EXPECT_NEAR(alpha->getValue(), 0.5f, 1e-6f);
    alpha->setIncreasingAlphaDuration(2000);
    EXPECT_NEAR(alpha->getValue(), 0.75f, 1e-6f);
    alpha->setLoopCount(1);
    alpha->setTime(3000);
    EXPECT_NEAR(alpha->getValue(), 0.0f, 1e-6f); // held at 1, inverted
    alpha->setExtrapolate(true);
    EXPECT_NEAR(alpha->getValue(), -0.5f, 1e-6f);
    EXPECT_EQ(alpha->getLoopCount(), 1);
    EXPECT_TRUE(alpha->getExtrapolate());
    EXPECT_TRUE(alpha->getInvert());
}

TEST(Alpha, TheClockWrapsWithoutLosingTime)
{
    JPtr<JAlpha> alpha = makeJ<JAlpha>(0, 1000, 0);
    // The unsigned arithmetic places the clock at UINT32_MAX - 99 whatever earlier tests left in
    // it. The next 300 ms carry it past zero to 200, and the elapsed time must still come out as
    // 300.
    frameClock().advance(UINT32_MAX - frameClock().time - 99); // 100 ms before the clock wraps
    alpha->getValue();
    frameClock().advance(300);
    EXPECT_NEAR(alpha->getValue(), 0.3f, 1e-6f);
}

// The clone takes over the accumulated 700 ms but not the link to the clock, so it starts stale
// and needs a read of its own before it counts frames. Setting the source back to 0 leaves the
// clone at 800, and the next 100 ms take it to 900.
TEST(Alpha, CloneContinuesFromTheSourcesTimeOnItsOwn)
{
    JPtr<JAlpha> alpha = makeJ<JAlpha>(0, 1000, 0);
    alpha->setExtrapolate(true);
    alpha->getValue();
    frameClock().advance(700);
    EXPECT_NEAR(alpha->getValue(), 0.7f, 1e-6f);

    JPtr<JSceneGraphObject> copy = alpha->clone();
    auto* clone = static_cast<JAlpha*>(copy.get());
    EXPECT_FALSE(clone->isValid());
    EXPECT_EQ(clone->getTime(), 700);
    EXPECT_TRUE(clone->getExtrapolate());
    EXPECT_NEAR(clone->getValue(), 0.7f, 1e-6f);

    frameClock().advance(100);
    EXPECT_NEAR(clone->getValue(), 0.8f, 1e-6f);
    alpha->setTime(0);
    EXPECT_NEAR(alpha->getValue(), 0.0f, 1e-6f);
    frameClock().advance(100);
    EXPECT_NEAR(clone->getValue(), 0.9f, 1e-6f);
}

TEST(Alpha, ReleasingAnAlphaLeavesTheClock)
{
    // Kept for comparison only. The object is gone once the inner block ends, so this pointer must
    // not be dereferenced.
    const CDependentObject* address = nullptr;
    {
        JPtr<JAlpha> alpha = makeJ<JAlpha>(0, 1000, 0);
        alpha->getValue();
        address = alpha.get();
        EXPECT_TRUE(holds(frameClock(), alpha.get()));
    }
    for (const CDependentObject* d : frameClock().dependants())
        EXPECT_NE(d, address);
    frameClock().advance(16); // must not reach the freed alpha (the sanitizers watch)
}
