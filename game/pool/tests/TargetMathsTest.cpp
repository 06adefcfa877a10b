// The markers, target picking and ball in hand on plain values: the arrows at the ends of the
// pulse, the target ball the arrow marks (none when no target ball is in play), the pick ray, the
// nearest ball and the pocket crossed first, the limits of the ball-in-hand modes, the move by
// mouse, the flat-cloth test of a placement and the special-action line's wrap.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/pool/TargetMaths.h"
#include "tests/support/MatrixNear.h"

using namespace Tk3D;
using Tk3D::Testing::expectVectorNear;

namespace {

constexpr float kBallR = 0.03f;

TEST(TargetMaths, ArrowsBobWithThePulse)
{
    const CVector3f ball(0.4f, kBallR, -0.7f);
    // p = 0: three radii above the centre; p = 1: 1.02 radii.
    expectVectorNear(goalArrowTransform(0, kBallR, ball).transformCoord({}), {0.4f, kBallR + 3 * kBallR, -0.7f});
    expectVectorNear(goalArrowTransform(1, kBallR, ball).transformCoord({}), {0.4f, kBallR + 1.02f * kBallR, -0.7f});
    expectVectorNear(goalArrowTransform(1, kBallR, ball).transformNormal({1, 0, 0}), {1.5f * kBallR, 0, 0});
    const CBoundingBoxf pocket({1, -0.2f, 2}, {1.2f, 0.1f, 2.4f});
    expectVectorNear(pocketArrowTransform(0, pocket, 0.8f).transformCoord({}), {1.1f, 0.8f + 0.1f, 2.2f});
    expectVectorNear(pocketArrowTransform(1, pocket, 0.8f).transformCoord({}), {1.1f, 0.8f + 0.001f, 2.2f});
    expectVectorNear(ballMoverTransform(0, kBallR, ball).transformNormal({0, 1, 0}), {0, kBallR, 0});
    expectVectorNear(ballMoverTransform(1, kBallR, ball).transformNormal({0, 1, 0}), {0, 2 * kBallR, 0});
    expectVectorNear(ballMoverTransform(1, kBallR, ball).transformCoord({}), ball);
}

TEST(TargetMaths, GoalArrowMovesOnEveryThreeSeconds)
{
    struct Case {
        uint32_t now;
        int32_t start;
        size_t count;
        std::optional<size_t> entry;
    };
    const Case cases[] = {
        {10000, 3000, 3, 2},            // 7000 / 3000 = 2
        {10000, 3000, 2, 0},            // 2 mod 2
        {10000, 10000, 3, 0},           // just started
        {100, 100 - 63 * 3000, 5, 3},   // started before the clock's zero: 63 mod 5
        {10000, 3000, 0, std::nullopt}, // no target ball in play: no arrow
    };
    for (const Case& c : cases)
        EXPECT_EQ(goalArrowEntry(c.now, c.start, c.count), c.entry) << c.now << " - " << c.start << " over " << c.count;
}

TEST(TargetMaths, PickRayRunsFromTheNearToTheFarPlane)
{
    const CMatrix projection = CMatrix::perspectiveFovLH(1.5707964f, 1, 0.1f, 100);
    CPickRay ray;
    ASSERT_TRUE(makePickRay(0, 0, 0.1f, 100, projection, CMatrix::translation(0, 1, 0), ray));
    expectVectorNear(ray.start, {0, 1, 0.1f}, 1e-4f);
    expectVectorNear(ray.end, {0, 1, 100}, 1e-2f);
    // The right edge of a 90° view: x = z.
    ASSERT_TRUE(makePickRay(1, 0, 0.1f, 100, projection, CMatrix::identity(), ray));
    expectVectorNear(ray.start, {0.1f, 0, 0.1f}, 1e-4f);
    CMatrix singular;
    singular._44 = 0;
    singular._11 = 0;
    EXPECT_FALSE(makePickRay(0, 0, 0.1f, 100, singular, CMatrix::identity(), ray));
}

TEST(TargetMaths, NearestTouchedBallIsPicked)
{
    const CPickRay ray{{0, 0, 0}, {0, 0, 10}};
    EXPECT_EQ(pickBall({{0, 0, 5}, {0, 0.02f, 3}, {1, 0, 2}}, kBallR, ray), std::optional<size_t>(1));
    EXPECT_EQ(pickBall({{0, 0, 5}, {0, 0, 5}}, kBallR, ray), std::optional<size_t>(0)) << "first on a tie";
    EXPECT_EQ(pickBall({{1, 0, 2}, {0, 0.04f, 3}}, kBallR, ray), std::nullopt);
    EXPECT_EQ(pickBall({}, kBallR, ray), std::nullopt);
}

TEST(TargetMaths, PocketCrossedFirstIsPicked)
{
    const CPickRay ray{{0, 1, -5}, {0, -1, 5}};
    const float tableTop = 0.2f;
    // Each box lies below the table top; raised to it, the ray crosses it.
    const std::vector<CBoundingBoxf> boxes = {{{-0.1f, -1, 0.9f}, {0.1f, -0.5f, 1.1f}},
                                              {{-0.1f, -1, -0.3f}, {0.1f, -0.5f, -0.1f}},
                                              {{2, -1, -1}, {3, -0.5f, 1}}};
    EXPECT_EQ(pickPocket(boxes, tableTop, ray), std::optional<size_t>(1));
    EXPECT_EQ(pickPocket({boxes[0], boxes[0]}, tableTop, ray), std::optional<size_t>(0));
    EXPECT_EQ(pickPocket({boxes[2]}, tableTop, ray), std::nullopt);
    EXPECT_EQ(pickPocket(boxes, -0.9f, ray), std::nullopt) << "boxes cut below the ray's reach";
}

TEST(TargetMaths, BallInHandLimitsOfEachMode)
{
    const CVector3f front(0, kBallR, 1);
    struct Case {
        int32_t mode;
        CVector3f q;
        std::optional<CVector3f> moved;
    };
    const Case cases[] = {
        {0, {0.5f, kBallR, 3}, std::nullopt},
        {1, {0.5f, kBallR, 3}, std::nullopt},
        {2, {0.5f, kBallR, 3}, CVector3f(0.5f, kBallR, 1)},
        {2, {0.5f, kBallR, -2}, std::nullopt},
        {3, {0.5f, kBallR, 0.5f}, CVector3f(0.20648f, kBallR, 0.79352f)},
        {3, {0.1f, kBallR, 0.9f}, std::nullopt},
        {3, {0.5f, kBallR, 1.5f}, CVector3f(0.5f, kBallR, 1)}, // the front rule first
    };
    for (const Case& c : cases) {
        const std::optional<CVector3f> moved = ballInHandLimit(c.mode, c.q, front);
        ASSERT_EQ(moved.has_value(), c.moved.has_value()) << "mode " << c.mode << " at z " << c.q.z;
        if (moved)
            expectVectorNear(*moved, *c.moved, 1e-4f);
    }
}

TEST(TargetMaths, BallInHandFollowsTheMouseOnTheCloth)
{
    const CVector3f q(0.1f, 3.2f * kBallR, 0.2f); // lifted: the move puts it back on the cloth
    expectVectorNear(ballInHandMove(q, 10, 20, true, 1.0f, kBallR), {0.12f, kBallR, 0.21f});
    expectVectorNear(ballInHandMove(q, 10, 20, false, 0, kBallR), {0.11f, kBallR, 0.18f});
    expectVectorNear(ballInHandMove(q, 10, 0, false, 1.5707964f, kBallR), {0.1f, kBallR, 0.19f});
}

TEST(TargetMaths, PlacementNeedsFlatCloth)
{
    struct Case {
        float hit, normalY;
        bool flat;
    };
    const Case cases[] = {
        {0.5f, 1, true},
        {0, 1, true},
        {1, 1, true},
        {-1, 1, false}, // no hit
        {1.5f, 1, false},
        {0.5f, std::cos(2.5f * 3.14159265f / 180), true},
        {0.5f, std::cos(2.6f * 3.14159265f / 180), false},
        {0.5f, -1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isFlatClothSample(c.hit, c.normalY), c.flat) << c.hit << ", " << c.normalY;
}

TEST(TargetMaths, SpecialActionIndexWraps)
{
    struct Case {
        int32_t index, tabs, count, result;
    };
    const Case cases[] = {{1, 2, 2, 0}, {0, -1, 2, 1}, {0, 1, 3, 1}, {0, 0, 1, 0}, {2, 1, 3, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(wrapActionIndex(c.index, c.tabs, c.count), c.result) << c.index << " + " << c.tabs;
}

} // namespace
