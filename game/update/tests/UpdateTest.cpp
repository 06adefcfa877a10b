/*
 * Checks the pulse, the frame's sleeps and the thinking slice against tables of inputs and
 * expected results, without waiting in real time. The fake clock stands in for the system's:
 * sleeps and search steps move its time, so step counts and pauses come out exact. For thinking, a
 * scripted player advances the same clock that the slice reads, which lets a case choose where the
 * time limit falls.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game/update/FramePacing.h"
#include "game/update/MarkerPulse.h"
#include "game/update/Thinking.h"
#include "game/update/tests/FakeFrameClock.h"

namespace Tk3D {
namespace {

using Testing::CFakeFrameClock;

TEST(MarkerPulse, RisesAndFallsInTheFirstHalfOfEachPeriodFromTheSignedRemainder)
{
    struct Case {
        uint32_t now;
        int32_t start;
        float pulse;
    };
    const Case cases[] = {
        {0, 0, 0.0f},
        {375, 0, 0.5f},
        {750, 0, 1.0f},
        {1125, 0, 0.5f},
        {1500, 0, 0.0f},
        {2250, 0, 0.0f}, // the second half stays dark
        {2999, 0, 0.0f},
        {3750, 0, 1.0f},            // the next period
        {100750, 100000, 1.0f},     // only the difference counts
        {1750, -188000, 1.0f},      // a start before time 0: 189750 ms ago
        {0, -2250, 0.0f},           // 2250 ms ago
        {1000, 1375, 0.5f},         // a start ahead: -375 ms, half way up the second wave
        {1000, 1750, 1.0f},         // -750
        {1000, 2500, 0.0f},         // -1500
        {1000, 3250, 1.0f},         // -2250
        {119, -256, 0.5f},          // 375 ms after a start just before time 0
        {0xFFFFFF00u, -1006, 1.0f}, // an engine time past 2^31 ms: 750 ms after the start
    };
    // The tolerance covers the rounded factor 0.00033333333 and the float cosine: 375 ms gives t =
    // 0.125 and a quarter wave, so 0.5 up to rounding.
    for (const Case& c : cases)
        EXPECT_NEAR(markerPulse(c.now, c.start), c.pulse, 1e-4f) << "time " << c.now << " start " << c.start;
}

TEST(FramePacing, ShortFramesRestUpToTenMillisecondsAndEveryFrameRestsTwentyMore)
{
    struct Case {
        uint32_t frameMs;
        std::vector<uint32_t> sleeps;
    };
    // 5 and 6 sit on both sides of the threshold: 5 still rests 10 - 5 = 5 ms first, 6 goes
    // straight to the 20.
    const Case cases[] = {
        {0, {10, 20}}, {2, {8, 20}}, {5, {5, 20}}, {6, {20}}, {10, {20}}, {30, {20}},
    };
    for (const Case& c : cases) {
        // A new clock for each case, since sleeps pile up in its list.
        CFakeFrameClock clock;
        paceFrame(c.frameMs, clock);
        EXPECT_EQ(clock.sleeps, c.sleeps) << c.frameMs << " ms";
    }
}

// A search that takes `stepMs` of the clock per step and is complete after `stepsToFinish` steps.
class CRecordingThinker final : public IThinkingPlayer {
public:
    CRecordingThinker(CFakeFrameClock& clock, uint32_t stepMs, int stepsToFinish)
        : m_clock(clock), m_stepMs(stepMs), m_stepsToFinish(stepsToFinish)
    {
    }
    bool commentaryEmpty() const override { return queueEmpty; }
    void showThinking() override { ++thinkingShown; }
    // The step's cost is charged to the clock, so the slice's next reading sees it.
    void thinkStep() override
    {
        ++steps;
        m_clock.advance(m_stepMs);
    }
    // Counts steps over the thinker's whole life, so a search can span several slices.
    bool searchDone() const override { return steps >= m_stepsToFinish; }

    bool queueEmpty = true;
    int thinkingShown = 0;
    int steps = 0;

private:
    // Held by reference: it must outlive the thinker and be the clock given to thinkSlice, or the
    // limit would not see the steps' time.
    CFakeFrameClock& m_clock;
    uint32_t m_stepMs;
    int m_stepsToFinish;
};

TEST(Thinking, StepsRunUntilTheSliceIsUsedOrTheSearchIsDone)
{
    struct Case {
        const char* what;
        uint32_t clockStart;
        uint32_t stepMs;
        int stepsToFinish;
        int steps;
        bool done;
    };
    const Case cases[] = {
        {"a slow step still runs once", 0, 400, 100, 1, false},
        {"steps of 100 ms: the fourth passes 333", 0, 100, 100, 4, false},
        {"steps of 111 ms: the third reaches 333 exactly", 0, 111, 100, 3, false},
        {"steps of 110 ms: 330 is not yet 333", 0, 110, 100, 4, false},
        {"the timer wraps during the slice", 0xFFFFFF00u, 100, 100, 4, false},
        {"done in the first step", 0, 1, 1, 1, true},
        {"done in the slice", 0, 10, 5, 5, true},
        {"done by the step that ends the slice", 0, 200, 2, 2, true},
        {"instant steps run until the search is done", 0, 0, 50, 50, true},
    };
    for (const Case& c : cases) {
        CFakeFrameClock clock(c.clockStart);
        CRecordingThinker thinker(clock, c.stepMs, c.stepsToFinish);
        EXPECT_EQ(thinkSlice(thinker, clock), c.done) << c.what;
        EXPECT_EQ(thinker.steps, c.steps) << c.what;
        // Advancing the clock leaves the sleep list alone, so an entry here would come from the
        // slice itself.
        EXPECT_TRUE(clock.sleeps.empty()) << c.what;
    }
}

TEST(Thinking, ThinkingIsShownOnlyWhenNoCommentaryIsQueued)
{
    CFakeFrameClock clock;
    // A 400 ms step uses up a slice of 333 ms, so the two calls make two steps of the three and
    // the search stays unfinished.
    CRecordingThinker thinker(clock, 400, 3);
    thinkSlice(thinker, clock);
    EXPECT_EQ(thinker.thinkingShown, 1);
    thinker.queueEmpty = false;
    thinkSlice(thinker, clock);
    EXPECT_EQ(thinker.thinkingShown, 1);
    EXPECT_EQ(thinker.steps, 2);
}

TEST(Thinking, TheCueIsPulledBackForShotsWithASmallCueOffset)
{
    // 0.25 and 0 are exact as floats, so plain equality holds.
    EXPECT_EQ(pullBackFor(0.0f), 0.25f);
    EXPECT_EQ(pullBackFor(0.2499f), 0.25f);
    EXPECT_EQ(pullBackFor(0.25f), 0.0f);
    EXPECT_EQ(pullBackFor(0.6f), 0.0f);
}

} // namespace
} // namespace Tk3D
