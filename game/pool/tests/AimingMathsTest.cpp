// The camera's and the cue's arithmetic on plain values: angle wrapping, the effective mode, the
// limits, the follow camera's push, the top view, the camera transform, the tip disc and the pull,
// the elevation search over a fake ray cast, the tip mark's projection, the animation's moves, and
// the near plane and canopy from the table's box.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/pool/CameraMaths.h"
#include "game/pool/CueMaths.h"
#include "game/pool/ViewClipMaths.h"
#include "tests/support/MatrixNear.h"

using namespace Tk3D;
using Tk3D::Testing::expectMatrixNear;
using Tk3D::Testing::expectVectorNear;

namespace {

constexpr float kPiF = 3.14159265f;
constexpr float kR = 0.03f; // ball radius of the cases

TEST(CameraMaths, WrapAngleMovesIntoMinusPiToPi)
{
    struct Case {
        float in, out;
    };
    const Case cases[] = {{0, 0},
                          {1.5f, 1.5f},
                          {-1.5f, -1.5f},
                          {3.5f, 3.5f - 2 * kPiF},
                          {-3.5f, 2 * kPiF - 3.5f},
                          {7.0f, 7.0f - 2 * kPiF},
                          {-7.0f, 2 * kPiF - 7.0f},
                          {13.0f, 13.0f - 4 * kPiF}};
    for (const Case& c : cases) {
        EXPECT_NEAR(wrapAngle(c.in), c.out, 1e-5f) << c.in;
        EXPECT_LE(std::fabs(wrapAngle(c.in)), kPiF + 1e-6f) << c.in;
    }
}

TEST(CameraMaths, EffectiveModeFollowsTheStateOnlyInModeZero)
{
    struct Case {
        int32_t mode, state, effective;
    };
    const Case cases[] = {{0, 2, 0}, {0, 6, 2}, {0, 3, 3}, {0, 4, 3}, {0, 7, 3},
                          {0, 8, 3}, {1, 2, 1}, {1, 4, 1}, {2, 2, 2}, {2, 4, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(effectiveCameraMode(c.mode, c.state), c.effective) << c.mode << " in state " << c.state;
    expectMatrixNear(cameraOrientationOf(0.3f, 1.2f), CMatrix::rotationX(0.3f) * CMatrix::rotationY(1.2f));
}

TEST(CameraMaths, PitchFloorRisesWithTheZoom)
{
    EXPECT_FLOAT_EQ(limitCameraPitch(0, 4.5f), 0.275f);
    EXPECT_FLOAT_EQ(limitCameraPitch(0, 0.3f), 0.065f);
    EXPECT_FLOAT_EQ(limitCameraPitch(0.5f, 4.5f), 0.5f);
    EXPECT_FLOAT_EQ(limitCameraPitch(3.0f, 1.0f), 1.5707964f);
    EXPECT_NEAR(limitCameraYaw(7.0f), 7.0f - 2 * kPiF, 1e-5f);
    EXPECT_NEAR(limitCameraYaw(-7.0f), -7.0f + 2 * kPiF, 1e-5f);
    EXPECT_FLOAT_EQ(clampZoom(0.1f), 0.3f);
    EXPECT_FLOAT_EQ(clampZoom(9.0f), 4.5f);
}

TEST(CameraMaths, OnlyMovingBallsAreFollowed)
{
    std::vector<CVector3f> points;
    addMovingBallPoints(points, {1, kR, 2}, {0.05f, 0, 0}); // 0.0005 scene units: at rest
    EXPECT_TRUE(points.empty());
    addMovingBallPoints(points, {1, kR, 2}, {0, 0, 100});
    ASSERT_EQ(points.size(), 2u);
    expectVectorNear(points[0], {1, kR, 2});
    expectVectorNear(points[1], {1, kR, 2.25f});
}

TEST(CameraMaths, FollowCameraPushesBackAndSlidesTowardBallsNearTheEdge)
{
    // One slanted wall x + z > 0; a point outside it and one well inside.
    const std::vector<CVector4f> planes = {{1, 0, 1, 0}};
    EXPECT_EQ(followCameraPush(planes, {{3, 0, 3}}), CVector3f());
    EXPECT_EQ(followCameraPush(planes, {}), CVector3f());
    const CVector3f push = followCameraPush(planes, {{-0.2f, 0, 0}, {3, 0, 3}});
    expectVectorNear(push, {-0.49f, 0, -0.49f});
    // Looking along +z the camera moves back (zoom grows) by (f · M) × 0.001 × 20 ms.
    EXPECT_NEAR(followCameraZoom(2.0f, {0, 0, 5}, push, 20), 2.0f + 0.49f * 0.02f, 1e-6f);
    EXPECT_FLOAT_EQ(followCameraZoom(4.49f, {0, 0, 1}, push * 100, 20), 4.5f);
    expectVectorNear(followCameraTarget({1, 7, 1}, {-0.49f, 3, -0.49f}, 20),
                     {1 - 0.49f * 0.024f, 7, 1 - 0.49f * 0.024f});
}

TEST(CameraMaths, TopViewDistanceDependsOnlyOnTableAndFieldOfView)
{
    const CBoundingBoxf table({-1, 0, -2}, {1, 0.8f, 2});
    // tan(45°) = 1: a = -2 / 1.3333334 = -1.5, b = -1; the wider of the two wins.
    EXPECT_NEAR(topViewDistance(table, kPiF / 2), 1.05f * -1.5f, 1e-5f);
    const CBoundingBoxf wide({-4, 0, -2}, {4, 0.8f, 2});
    EXPECT_NEAR(topViewDistance(wide, kPiF / 2), 1.05f * -4.0f, 1e-5f);

    const CCameraPose top = cameraPoseFor(kCameraTopView, 0.4f, 0.3f, 3.0f, CMatrix::rotationY(1), {5, 5, 5}, kR, table,
                                          kPiF / 2);
    EXPECT_EQ(top.lookYaw, 0);
    EXPECT_EQ(top.lookPitch, 0);
    EXPECT_EQ(top.target, CVector3f());
    EXPECT_NEAR(top.distance, 1.05f * -1.5f, 1e-5f);
    // Looking straight down on the table's centre from above.
    const CMatrix m = cameraGroupTransform(top);
    expectVectorNear(m.transformCoord({0, 0, 0}), {0, 1.575f, 0});
    expectVectorNear(m.transformNormal({0, 0, 1}), {0, -1, 0});
    // The table's length (z) runs across the view, its width (x) up the view.
    expectVectorNear(m.transformNormal({1, 0, 0}), {0, 0, 1});
}

TEST(CameraMaths, OrbitTransformLooksAtTheTargetTwoRadiiUp)
{
    const CBoundingBoxf table({-1, 0, -2}, {1, 0.8f, 2});
    const CCameraPose pose = cameraPoseFor(kCameraBehindCue, 0, 0, 2.0f, cameraOrientationOf(0.5f, 0), {1, 5, 3}, kR,
                                           table, 1);
    expectVectorNear(pose.target, {1, 2 * kR, 3});
    const CMatrix m = cameraGroupTransform(pose);
    expectVectorNear(m.transformCoord({0, 0, 0}), {1, 2 * kR + 2 * std::sin(0.5f), 3 - 2 * std::cos(0.5f)});
    // The view axis passes through the target.
    const CVector3f eye = m.transformCoord({0, 0, 0});
    expectVectorNear(eye + m.transformNormal({0, 0, 1}) * 2.0f, pose.target);
    // Look-around turns the view, not the place of the camera.
    const CCameraPose look = cameraPoseFor(kCameraFreeOrbit, 0.4f, -0.13f, 2.0f, cameraOrientationOf(0.5f, 0),
                                           {1, 5, 3}, kR, table, 1);
    expectVectorNear(cameraGroupTransform(look).transformCoord({0, 0, 0}), eye, 1e-4f);
}

// A turn's first view behind the cue ball at the match camera's pitch. Looking along a cushion
// close beside the cue ball it would show mostly the room beyond that cushion, so it looks down
// more steeply, no steeper than kTurnViewMaxPitch, keeping the ball to aim at in view; any other
// view keeps its pitch, even one that shows the room beyond a far corner, or beyond the corner
// beside the cue ball (where no steeper view shows more of the table).
TEST(CameraMaths, TurnViewLooksDownSteeperOnlyAlongACushionBesideTheCueBall)
{
    const CBoundingBoxf cloth({-0.635f, -0.1f, -1.27f}, {0.635f, 0, 1.27f});
    const CBoundingBoxf table({-0.78f, -0.8f, -1.42f}, {0.78f, 0.04f, 1.42f});
    const float fov = 0.610865f, aspect = 4.0f / 3.0f, zoom = 2.0f, pitch = 0.791f;
    const struct {
        const char* name;
        CVector3f cueBall, aimedAt;
        bool steeper;
    } cases[] = {
        {"in a corner, the ball beside it along the end cushion", {0.585f, kR, 1.22f}, {0.485f, kR, 1.21f}, true},
        {"on a side cushion, the ball further along it", {0.585f, kR, 0}, {0.585f, kR, -0.3f}, true},
        {"a little off a side cushion, the ball in the corner along it", {0.45f, kR, 0}, {0.55f, kR, 1.2f}, true},
        {"mid-table, the ball in a far corner", {0, kR, 0}, {0.55f, kR, 1.2f}, false},
        {"on the foot cushion, the ball mid-table", {0, kR, 1.22f}, {0, kR, 0}, false},
        {"in a corner, the ball beside it along the side cushion", {0.585f, kR, 1.22f}, {0.575f, kR, 1.12f}, false},
        {"near a corner, the ball between it and the corner pocket", {0.5f, kR, 1.135f}, {0.545f, kR, 1.18f}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const float yaw = std::atan2(c.aimedAt.x - c.cueBall.x, c.aimedAt.z - c.cueBall.z);
        const auto poseAt = [&](float p) {
            return cameraPoseFor(kCameraBehindCue, 0, -0.13f, zoom, cameraOrientationOf(p, yaw), c.cueBall, kR, table,
                                 fov);
        };
        const CViewCloth before = viewClothShare(poseAt(pitch), fov, aspect, cloth, table);
        const float turned = turnViewPitch(pitch, yaw, poseAt(pitch), c.aimedAt, fov, aspect, cloth, table);
        if (!c.steeper) {
            EXPECT_EQ(turned, pitch);
            continue;
        }
        EXPECT_LT(before.cloth, before.room);
        EXPECT_GT(turned, pitch + 0.2f);
        EXPECT_LE(turned, kTurnViewMaxPitch);
        EXPECT_TRUE(viewShows(poseAt(turned), fov, aspect, c.aimedAt));
        const CViewCloth after = viewClothShare(poseAt(turned), fov, aspect, cloth, table);
        EXPECT_GE(after.cloth, 0.45f);
        EXPECT_GT(after.cloth, after.room);
    }
}

TEST(CueMaths, TipStaysInsideTheDisc)
{
    float x = 3, y = 0;
    clampCueTip(x, y);
    EXPECT_NEAR(x, 0.999f, 1e-6f);
    EXPECT_EQ(y, 0);
    x = 0.6f, y = -0.8f; // radius 1
    clampCueTip(x, y);
    EXPECT_NEAR(std::sqrt(x * x + y * y), 0.999f, 1e-6f);
    x = 0.5f, y = 0.5f;
    clampCueTip(x, y);
    EXPECT_EQ(x, 0.5f);
    EXPECT_EQ(y, 0.5f);
}

TEST(CueMaths, TipZoomSavesOnlyAZoomBeyondPointSix)
{
    struct Case {
        float zoom, zoomed, saved;
    };
    const Case cases[] = {{0.6f, 0.6f, 0}, {0.61f, 0.3f, 0.61f}, {2.0f, 0.3f, 2.0f}, {0.3f, 0.3f, 0}};
    for (const Case& c : cases) {
        float zoom = c.zoom, saved = 7;
        beginTipZoom(zoom, saved);
        EXPECT_EQ(zoom, c.zoomed) << c.zoom;
        EXPECT_EQ(saved, c.saved) << c.zoom;
        endTipZoom(zoom, saved);
        EXPECT_EQ(zoom, c.zoom) << c.zoom;
        EXPECT_EQ(saved, 0) << c.zoom;
    }
}

TEST(CueMaths, PullStopsAtItsLimits)
{
    EXPECT_FLOAT_EQ(pullCueOffset(0.15f, 1000), 0.5f);
    EXPECT_FLOAT_EQ(pullCueOffset(0.15f, -1000), -0.002f);
    EXPECT_FLOAT_EQ(pullCueOffset(0.15f, 100), 0.25f);
}

// A fake physics world: a wall of height `top` (physics units) across the table at z below
// `wallZ`; a ray hits it when its end lies beyond the wall and below its top.
struct FakeWall {
    float wallZ = -30;
    float top = 5;
    int casts = 0;
    CueRayCast cast()
    {
        return [this](const CVector3f&, const CVector3f& to) {
            ++casts;
            return to.z < wallZ && to.y < top;
        };
    }
};

TEST(CueMaths, ClearPathTestsExactlyOneAngle)
{
    int casts = 0;
    const CueRayCast open = [&](const CVector3f&, const CVector3f&) {
        ++casts;
        return false;
    };
    const CVector3f ball(0.2f, kR, -0.4f);
    const CCueElevation result = raiseCueClear(0.0174533f, 0.7f, ball, cueTipPoint(0.1f, 0.2f, kR), open);
    EXPECT_EQ(result.tested, 1);
    EXPECT_EQ(casts, 2); // both rays
    EXPECT_NEAR(result.elevation, 0.0174533f, 1e-6f);
    expectMatrixNear(result.frame, cueFrame(result.elevation, 0.7f, ball));
}

TEST(CueMaths, CueRisesUntilBothRaysAreClear)
{
    FakeWall wall;
    const CVector3f ball(0, kR, 0), tip = cueTipPoint(0, 0, kR);
    const CCueElevation result = raiseCueClear(0.0174533f, 0, ball, tip, wall.cast());
    EXPECT_GT(result.tested, 1);
    EXPECT_GT(result.elevation, 0.0174533f);
    // The search ends within a step of the lowest free angle (on either side of it).
    FakeWall probe;
    EXPECT_TRUE(cueRaysClear(tip, cueFrame(result.elevation + 2 * kCueElevationStep, 0, ball), probe.cast()));
    EXPECT_EQ(probe.casts, 2);
    probe.casts = 0;
    const CMatrix lower = cueFrame(result.elevation - 2 * kCueElevationStep, 0, ball);
    EXPECT_FALSE(cueRaysClear(tip, lower, probe.cast()));
    EXPECT_EQ(probe.casts, 1) << "the right ray is not cast after the left one hit";
}

TEST(CueMaths, WithoutAFreeAngleTheCueStopsJustBelowUpright)
{
    int casts = 0;
    const CueRayCast blocked = [&](const CVector3f&, const CVector3f&) {
        ++casts;
        return true;
    };
    const CCueElevation result = raiseCueClear(0.0174533f, 0, {}, cueTipPoint(0, 0, kR), blocked);
    EXPECT_EQ(casts, result.tested); // only left rays
    EXPECT_GE(result.elevation, 1.5707964f - 2 * kCueElevationStep);
    EXPECT_LT(result.elevation, 1.5707964f);
}

TEST(CueMaths, TestRaysRunBelowTheCueInPhysicsUnits)
{
    const CVector3f tip = cueTipPoint(0, 0, kR);
    const CCueTestRay left = cueTestRay(false, tip, cueFrame(0, 0, {1, kR, 2}));
    const CCueTestRay right = cueTestRay(true, tip, cueFrame(0, 0, {1, kR, 2}));
    expectVectorNear(left.from, CVector3f(1 - 0.004f, kR - 0.006f, 2 - 1.001f * kR) * 100, 1e-3f);
    expectVectorNear(left.to, CVector3f(1 - 0.022f, kR - 0.033f, 2 - 1.001f * kR - 1.6f) * 100, 1e-3f);
    expectVectorNear(right.from, CVector3f(1 + 0.004f, kR - 0.006f, 2 - 1.001f * kR) * 100, 1e-3f);
}

TEST(CueMaths, CueTransformPutsTheTipBehindTheAimPoint)
{
    const CMatrix frame = cueFrame(0.2f, 1.1f, {0.3f, kR, 0.4f});
    const CMatrix m = cueTransform(1.5f, 0.2f, -0.1f, 0.15f, kR, frame);
    expectVectorNear(m.transformCoord({0, 0, 0}), frame.transformCoord({0.2f * kR, -0.1f * kR, -(0.15f + kR)}));
    expectVectorNear(m.transformNormal({0, 0, 1}), frame.transformNormal({0, 0, 1.5f}));
}

TEST(CueMaths, TipMarkProjectsTheAimPointToTheTextureCentre)
{
    expectMatrixNear(cueTipBasis(0, 0), CMatrix::identity());
    const CMatrix basis = cueTipBasis(0.3f, -0.4f);
    expectMatrixNear(basis * basis.transposed(), CMatrix::identity(), 1e-5f);
    const CVector3f p(0.3f, -0.4f, -std::sqrt(1 - 0.25f));
    expectVectorNear(basis.transformNormal({0, 0, 1}), -p);

    const CVector3f ball(0.3f, kR, 0.4f);
    const CMatrix frame = cueFrame(0.3f, 2.0f, ball);
    const CMatrix model = CMatrix::rotationY(0.7f) * CMatrix::translation(ball.x, ball.y, ball.z);
    const CMatrix aim = cueTipAimMatrix(model, 0.3f, -0.4f, frame, kR);
    CMatrix toModel;
    ASSERT_TRUE(model.inverse(toModel));
    const CVector3f onBall = toModel.transformCoord(frame.transformCoord(p * kR));
    expectVectorNear(aim.transformCoord(onBall), {0.5f, 0.5f, 1.0f}, 1e-4f);
}

TEST(CueMaths, MoveTowardStepsThenLandsOnTheGoal)
{
    struct Case {
        float v, goal, step, after;
        bool landed;
    };
    const Case cases[] = {{0, 1, 0.1f, 0.1f, false},
                          {0, -1, 0.1f, -0.1f, false},
                          {0, 0.05f, 0.1f, 0.05f, false},
                          {0, 0.0000005f, 0.1f, 0.0000005f, true},
                          {0.25f, 0.25f, 0.1f, 0.25f, true}};
    for (const Case& c : cases) {
        float v = c.v;
        EXPECT_EQ(moveToward(v, c.goal, c.goal - c.v, c.step), c.landed) << c.v << " to " << c.goal;
        EXPECT_FLOAT_EQ(v, c.after) << c.v << " to " << c.goal;
    }
    // Repeated frames end exactly on the goal.
    float yaw = 0;
    int frames = 0;
    while (yaw != 0.37f && frames < 100) {
        moveToward(yaw, 0.37f, 0.37f - yaw, 0.03f);
        ++frames;
    }
    EXPECT_EQ(yaw, 0.37f);
    EXPECT_LE(frames, 15);
}

// A camera at (0, 0.5, -10) looking along +z through a 90° frustum (planes in camera space).
const std::vector<CVector4f> kWideFrustum = {{1, 0, 1, 0},  {-1, 0, 1, 0},     {0, 1, 1, 0},
                                             {0, -1, 1, 0}, {0, 0, 1, -0.01f}, {0, 0, -1, 100}};

TEST(ViewClipMaths, NearPlaneMovesOutToTheNearestVisiblePartOfTheRaisedTable)
{
    const CBoundingBoxf table({-1, 0, -2}, {1, 0.8f, 2});
    CNearPlaneFinder finder;
    const CMatrix worldToCamera = CMatrix::translation(0, -0.5f, 10);
    // The raised top is 0.8 + 2r; the nearest corner is (±1, top - 0.5, 8) in camera space.
    const float top = 0.8f + 2 * kR - 0.5f;
    const float nearest = std::sqrt(1 + top * top + 64);
    EXPECT_NEAR(finder.nearPlane(table, kR, 1.5f, {0, 0.5f, -10}, worldToCamera, kWideFrustum), nearest - 1.5f, 1e-4f);
    // A cue longer than the distance leaves the least near plane.
    EXPECT_FLOAT_EQ(finder.nearPlane(table, kR, 9.0f, {0, 0.5f, -10}, worldToCamera, kWideFrustum), 0.01f);
    // Looking away from the table: nothing remains.
    const CMatrix away = CMatrix::translation(0, -0.5f, 10) * CMatrix::rotationY(kPiF);
    EXPECT_FLOAT_EQ(finder.nearPlane(table, kR, 0.1f, {0, 0.5f, -10}, away, kWideFrustum), 0.01f);
}

TEST(ViewClipMaths, CameraInsideTheRaisedBoxGetsTheLeastNearPlane)
{
    const CBoundingBoxf table({-1, 0, -2}, {1, 0.8f, 2});
    CNearPlaneFinder finder;
    // Above the table top but below the raised top (0.8 + 2r).
    EXPECT_FLOAT_EQ(finder.nearPlane(table, kR, 0, {0, 0.85f, 0}, CMatrix::translation(0, -0.85f, 0), kWideFrustum),
                    0.01f);
    // A table whose top is below the cloth height r: the box reaches at least r.
    EXPECT_EQ(raisedTableBox(CBoundingBoxf({-1, -1, -1}, {1, -0.5f, 1}), kR).max.y, kR);
}

TEST(ViewClipMaths, CanopyHidesTheTableOnlyFromAboveAndInsideItsFourWalls)
{
    const CBoundingBoxf canopy({-1, 2, -2}, {1, 2.2f, 2});
    const CBoundingBoxf table({-1.5f, 0, -2.5f}, {1.5f, 0.8f, 3});
    struct Case {
        CVector3f camera;
        bool hidden;
    };
    const Case cases[] = {
        {{0, 1.9f, 0}, false},     // below the canopy's underside
        {{0, 2.0f, 0}, true},      // at it
        {{0, 3.0f, 0}, true},      // above, over the table
        {{-3.2f, 3.0f, 0}, false}, // beyond the min x wall (-1 - 2.5 × 0.8333 = -3.083)
        {{3.2f, 3.0f, 0}, false},  // beyond the max x wall
        {{0, 3.0f, -6.3f}, false}, // beyond the min z wall (-2 - 5 × 0.8333 = -6.17)
        {{0, 3.0f, 5.9f}, false},  // beyond the max z wall (2 + 4.5 × 0.8333 = 5.75)
        {{3.0f, 3.0f, 4.0f}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(canopyHidesTable(canopy, table, c.camera), c.hidden)
            << c.camera.x << ", " << c.camera.y << ", " << c.camera.z;
}

} // namespace
