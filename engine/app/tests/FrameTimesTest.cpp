/*
 * Checks the frame time statistics and the frame timer. The window keeps the newest six times,
 * each cut to a quarter of a second at most, and gives their median, shortest and longest. The
 * timer reads a fake clock that the test moves by hand, so no real time passes.
 */
#include <gtest/gtest.h>

#include "tests/support/CaseName.h"

#include <vector>

#include "engine/app/FrameTimer.h"
#include "engine/app/FrameTimes.h"

namespace Tk3D {
namespace {

struct WindowCase {
    const char* name;
    std::vector<double> added; // oldest first
    double median, shortest, longest;
    size_t count;
};

class FrameTimeWindowTest : public testing::TestWithParam<WindowCase> {};

TEST_P(FrameTimeWindowTest, MedianShortestAndLongest)
{
    const WindowCase& c = GetParam();
    CFrameTimeWindow w;
    for (double dt : c.added)
        w.add(dt);
    EXPECT_EQ(w.count(), c.count);
    EXPECT_DOUBLE_EQ(w.frameTime(), c.median);
    EXPECT_DOUBLE_EQ(w.shortest(), c.shortest);
    EXPECT_DOUBLE_EQ(w.longest(), c.longest);
}

// In the case of eight values the two oldest drop out. 0.01 to 0.06 remain, and the middle pair
// 0.03 and 0.04 averages to 0.035.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameTimeWindowTest,
    testing::Values(
        WindowCase{"FirstFrameIsItsOwnMedian", {0.02}, 0.02, 0.02, 0.02, 1},
        WindowCase{"SlowFrameIsClampedAndOutvoted", {0.01, 0.01, 0.5}, 0.01, 0.01, 0.25, 3},
        WindowCase{"EvenCountAveragesTheMiddlePair", {0.04, 0.01, 0.03, 0.02}, 0.025, 0.01, 0.04, 4},
        WindowCase{"OnlyTheNewestSixCount", {0.25, 0.25, 0.01, 0.02, 0.03, 0.04, 0.05, 0.06}, 0.035, 0.01, 0.06, 6},
        WindowCase{"EverythingLongIsAQuarterSecond", {3.0, 10.0}, 0.25, 0.25, 0.25, 2}),
    Tk3D::Testing::CaseName());

TEST(FrameTimeWindow, FormatsRatesAndMilliseconds)
{
    CFrameTimeWindow w;
    w.add(0.02);
    w.add(0.01);
    w.add(0.04);
    // Rates are the inverse of times, so the shortest frame, 0.01, gives the maximum of 100 and
    // the longest, 0.04, the minimum of 25.
    EXPECT_EQ(w.format(), "FPS Med: 50.0 (time 20.0), Max: 100.0, Min: 25.0");
}

// The clock function takes no arguments, so its time lives in a global. A billion ticks make one
// second.
int64_t g_now = 0;
int64_t fakeTicks()
{
    return g_now;
}

TEST(FrameTimer, CountsOnlyRunningTimeBetweenQueries)
{
    g_now = 1'000'000'000;
    CFrameTimer t(fakeTicks);
    EXPECT_DOUBLE_EQ(t.elapsed(), 0.0); // never started
    t.start();
    g_now += 250'000'000;
    EXPECT_DOUBLE_EQ(t.elapsed(), 0.25);
    g_now += 100'000'000;
    t.stop();
    g_now += 5'000'000'000; // a window drag: not counted
    t.start();
    t.start(); // a second start does not move the mark
    g_now += 50'000'000;
    // 0.1 s ran before the stop and 0.05 s after the restart. The time before the previous query
    // is not counted again.
    EXPECT_NEAR(t.elapsed(), 0.15, 1e-12);
    EXPECT_DOUBLE_EQ(t.elapsed(), 0.0);
}

} // namespace
} // namespace Tk3D
