#include <gtest/gtest.h>

#include "tests/support/CaseName.h"

#include <ostream>

#include <limits>
#include <vector>

#include "engine/app/PointerInput.h"

namespace Tk3D {
namespace {

CPointerSampler::Sample at(int32_t x, int32_t y, bool left = false)
{
    return {x, y, 800, 600, left, false, false};
}

TEST(PointerInput, PositionSpansMinusOneToOneWithYUp)
{
    CPointerSampler s;
    PointerState p = s.take(at(0, 0));
    EXPECT_FLOAT_EQ(p.x, -1.0f);
    EXPECT_FLOAT_EQ(p.y, 1.0f);
    p = s.take(at(400, 450));
    EXPECT_FLOAT_EQ(p.x, 0.0f);
    EXPECT_FLOAT_EQ(p.y, -0.5f);
    p = s.take({800, 600, 0, 0, false, false, false}); // no back buffer yet
    EXPECT_FLOAT_EQ(p.x, 0.0f);
    EXPECT_FLOAT_EQ(p.y, 0.0f);
}

TEST(PointerInput, ClickBetweenFramesHoldsForOneFrame)
{
    CPointerSampler s;
    s.buttonDown(MouseButton::Left, 1, 1);
    s.buttonDown(MouseButton::Middle, 1, 1);
    s.buttonUp(MouseButton::Left, 1, 1);
    s.buttonUp(MouseButton::Middle, 1, 1);
    // Released again before the frame: the events come one a frame, in the order given.
    const bool expected[][2] = {{true, false}, {true, true}, {false, true}, {false, false}};
    for (const auto& e : expected) {
        const PointerState p = s.take(at(1, 1));
        EXPECT_EQ(p.left, e[0]);
        EXPECT_FALSE(p.right);
        EXPECT_EQ(p.middle, e[1]);
    }
    EXPECT_EQ(s.pendingEvents(), 0u);
    EXPECT_TRUE(s.take(at(1, 1, true)).left); // held
}

// Two clicks between two frames, on a control at (100, 60) and then on one at (700, 500), with
// the pointer left at the second: each press and release comes in its own frame at the place it
// was given, so that the first control is clicked too (pressed and released over it).
TEST(PointerInput, ClicksBetweenFramesCountWhereTheyWereGiven)
{
    CPointerSampler s;
    s.buttonDown(MouseButton::Left, 100, 60);
    s.buttonUp(MouseButton::Left, 100, 60);
    s.buttonDown(MouseButton::Left, 700, 500);
    s.buttonUp(MouseButton::Left, 700, 500);
    struct Frame {
        bool left;
        float x, y;
    };
    const Frame expected[] = {{true, -0.75f, 0.8f},
                              {false, -0.75f, 0.8f},
                              {true, 0.75f, -2.0f / 3.0f},
                              {false, 0.75f, -2.0f / 3.0f},
                              {false, 0.0f, 0.0f}};
    for (const Frame& e : expected) {
        const PointerState p = s.take(at(400, 300)); // the cursor now
        EXPECT_EQ(p.left, e.left);
        EXPECT_FLOAT_EQ(p.x, e.x);
        EXPECT_FLOAT_EQ(p.y, e.y);
    }
}

// A press whose release the window did not get (it came over another window) is handed out once;
// a second press, which changes nothing, is passed over; the frames then see the button as held.
TEST(PointerInput, PressWithoutReleaseIsNotHandedOutTwice)
{
    CPointerSampler s;
    s.buttonDown(MouseButton::Left, 10, 10);
    EXPECT_TRUE(s.take(at(0, 0, true)).left);
    s.buttonDown(MouseButton::Left, 20, 20);
    PointerState p = s.take(at(0, 0, true));
    EXPECT_TRUE(p.left);
    EXPECT_FLOAT_EQ(p.x, -1.0f); // the cursor's place: the second press gave nothing
    EXPECT_FALSE(s.take(at(0, 0, false)).left);
}

// A press already seen as held, whose message comes after that frame, does not press again.
TEST(PointerInput, PressSeenHeldBeforeItsMessageCountsOnce)
{
    CPointerSampler s;
    EXPECT_TRUE(s.take(at(5, 5, true)).left);
    s.buttonDown(MouseButton::Left, 5, 5);
    s.buttonUp(MouseButton::Left, 5, 5);
    EXPECT_FALSE(s.take(at(5, 5, false)).left);
    EXPECT_FALSE(s.take(at(5, 5, false)).left);
}

// A window without frames for a while keeps a few events; the rest are dropped.
TEST(PointerInput, PendingEventsAreBounded)
{
    CPointerSampler s;
    for (int i = 0; i < 100; ++i) {
        s.buttonDown(MouseButton::Right, i, i);
        s.buttonUp(MouseButton::Right, i, i);
    }
    EXPECT_EQ(s.pendingEvents(), CPointerSampler::kMaxPendingEvents);
    for (std::size_t i = 0; i < CPointerSampler::kMaxPendingEvents; ++i)
        EXPECT_EQ(s.take(at(0, 0)).right, i % 2 == 0);
    EXPECT_EQ(s.pendingEvents(), 0u);
}

struct WheelCase {
    std::vector<int32_t> frame1, frame2;
    int32_t notches1, notches2, left;
};

void PrintTo(const WheelCase& c, std::ostream* os)
{
    for (int32_t d : c.frame1)
        *os << d << " ";
    *os << "| ";
    for (int32_t d : c.frame2)
        *os << d << " ";
}

class WheelTest : public testing::TestWithParam<WheelCase> {};

TEST_P(WheelTest, WholeNotchesLeaveTheRemainderStays)
{
    const WheelCase& c = GetParam();
    CPointerSampler s;
    for (int32_t d : c.frame1)
        s.addWheel(d);
    EXPECT_EQ(s.take(at(0, 0)).wheel, c.notches1);
    for (int32_t d : c.frame2)
        s.addWheel(d);
    EXPECT_EQ(s.take(at(0, 0)).wheel, c.notches2);
    EXPECT_EQ(s.wheelAccumulator(), c.left);
}

INSTANTIATE_TEST_SUITE_P(Deltas, WheelTest,
                         testing::Values(WheelCase{{120, 60}, {60}, 1, 1, 0},    // the half notch is kept
                                         WheelCase{{30}, {30, 30, 30}, 0, 1, 0}, // a fine-grained wheel scrolls
                                         WheelCase{{-120, -50}, {-80}, -1, -1, -10},
                                         WheelCase{{240, -120}, {}, 1, 0, 0}, WheelCase{{-60}, {120}, 0, 0, 60}),
                         Tk3D::Testing::CaseName());

TEST(PointerInput, WheelFloodSaturates)
{
    CPointerSampler s;
    for (int i = 0; i < 100000; ++i)
        s.addWheel(32767);
    EXPECT_EQ(s.wheelAccumulator(), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(s.take(at(0, 0)).wheel, std::numeric_limits<int32_t>::max() / 120);
}

} // namespace
} // namespace Tk3D
