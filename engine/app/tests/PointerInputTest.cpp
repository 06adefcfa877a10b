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
    s.buttonDown(MouseButton::Left);
    s.buttonDown(MouseButton::Middle);
    PointerState p = s.take(at(1, 1)); // released again before the frame
    EXPECT_TRUE(p.left);
    EXPECT_FALSE(p.right);
    EXPECT_TRUE(p.middle);
    p = s.take(at(1, 1));
    EXPECT_FALSE(p.left);
    EXPECT_FALSE(p.middle);
    p = s.take(at(1, 1, true)); // held
    EXPECT_TRUE(p.left);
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
