// The camera, cue and aiming steps of the world's frame on the test table, with the physics world,
// the scripted keyboard and mouse and the fake clock: a local turn (the mouse turns camera and
// cue, E moves the tip zoomed in, B tilts, S pulls, a click strikes), the cue raised out of a
// cushion, the holds of every state, the computer player's cue animation after its search, the
// near plane and the canopy, and the turns without a cue ball.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/Random.h"
#include "engine/scene/Camera.h"
#include "game/pool/CameraMaths.h"
#include "game/pool/CueMaths.h"
#include "game/pool/NineBall.h"
#include "game/pool/Player.h"
#include "game/pool/ViewClipMaths.h"
#include "game/pool/tests/TestScenes.h"
#include "game/pool/tests/WorldFrameFixture.h"
#include "game/update/Thinking.h"
#include "tests/support/MatrixNear.h"

namespace Tk3D::Testing {
namespace {

constexpr float kCueDegree = 0.017453292f;

// A nine-ball match on the test table with the cue ball and ball 9, Anna (local) and Robo (a
// computer player of level 4), the world's camera, cue and tip spot, at the match camera.
class AimingFrameTest : public CWorldFrameFixture {
protected:
    void SetUp() override
    {
        CWorldFrameFixture::SetUp();
        robo = makeJ<JAIPlayer>("Robo");
        robo->level = 4;
        JPlayer::getPlayers() = {makeJ<JLocalPlayer>("Anna"), robo};
        useTestTable();
        seedRandom(7);
        game = makeJ<JGame_9Ball>("9ball");
        setCurrentGame(game.get());
        game->newRack();
        game->startMatch();
        for (int32_t id = 1; id < 9; ++id)
            findBall(id)->removeBody();
        game->phase = JGame_9Ball::kNormalShot;
        world().ballInHandMode = 0;
        placeBalls({0, 0, 0.6f}, {0.3f, 0, -0.6f});

        world().cameraGroup = makeJ<JGroup>();
        world().camera = makeJ<JCamera>();
        world().cameraGroup->addChild(world().camera.get());
        world().cue = makeJ<JScene>();
        world().centerPointer = makeJ<JGroup>();
        world().cueTipAimMatrix = makeJ<JValue<CMatrix>>(CMatrix::identity());
        world().applyMatchCamera();
    }
    void TearDown() override
    {
        game = nullptr;
        robo = nullptr;
        CWorldFrameFixture::TearDown();
    }

    // The cue ball at `cue` and ball 9 at `object` (heights are one radius), the shot prepared.
    void placeBalls(const CVector3f& cue, const CVector3f& object)
    {
        findBall(0)->updateBody({cue.x, r(), cue.z});
        findBall(9)->updateBody({object.x, r(), object.z});
        game->prepareShot();
        world().initPhysics(false, false);
    }

    // The turn of player `index` starts (the state is left at 1 first, so the turn's actions run);
    // the camera then looks down the table toward +z, so the cue lies along the table's length.
    void startTurn(int32_t index)
    {
        world().state = kStateStartMenus;
        JPlayer::setCurrentIndex(index);
        world().setState(kStateAiming);
        world().strikeAllowed = true;
        world().cameraYaw = 0;
    }

    // A press or release of a keyboard control takes effect in the next frame.
    void hold(uint32_t code) { source.press(keyboard, code); }
    void letGo(uint32_t code) { source.release(keyboard, code); }

    bool logged(const std::string& line)
    {
        return std::find(recorder.log.begin(), recorder.log.end(), line) != recorder.log.end();
    }

    float r() { return world().ballRadius; }
    CVector3f cueBallAt() const { return findBall(0)->getPosition(); }
    CVector3f cameraAt() { return JNode::getNodePositionIn(world().camera.get(), nullptr); }

    // The cue's transform when it rests at elevation e behind the cue ball.
    CMatrix cueAt(float elevation)
    {
        const CHitParams& shot = world().shot;
        return cueTransform(world().cueLength, shot.spinX, shot.spinY, shot.strength, r(),
                            cueFrame(elevation, shot.yaw, cueBallAt()));
    }

    JPtr<JGame_9Ball> game;
    JPtr<JAIPlayer> robo;
};

TEST_F(AimingFrameTest, ALocalTurnTurnsTheCameraAndCueThenTipsTiltsPullsAndStrikes)
{
    startTurn(0);
    ASSERT_EQ(world().state, kStateAiming);
    ASSERT_EQ(world().shot.cueBall, findBall(0));
    frame();
    // The match camera looks at the cue ball; the cue rests behind it and its record is sent.
    EXPECT_FLOAT_EQ(world().zoom, kMatchCameraZoom);
    EXPECT_FLOAT_EQ(world().cameraPitch, 0.791f);
    EXPECT_NEAR(world().cameraTarget.z, 0.6f, 1e-5f);
    EXPECT_TRUE(world().cue->isVisible());
    EXPECT_TRUE(logged("send hit frequent"));
    expectMatrixNear(world().cue->getTransform(), cueAt(world().shot.pitch));
    EXPECT_FALSE(world().cueTipAimMatrix->getValue() == CMatrix::identity()) << "the tip spot is projected";

    // The mouse turns the camera; the next frame the cue follows it.
    source.move(mouse, 100, 0);
    frame();
    const float yaw = 0.15f;
    EXPECT_FLOAT_EQ(world().cameraYaw, yaw);
    frame();
    EXPECT_FLOAT_EQ(world().shot.yaw, yaw);
    expectMatrixNear(world().cue->getTransform(), cueAt(world().shot.pitch));

    // E zooms in to 0.3 and the tip stays in its disc; releasing E zooms back out.
    hold(kCodeHoldE);
    source.move(mouse, 1000, 0);
    frame();
    EXPECT_FLOAT_EQ(world().zoom, 0.3f);
    EXPECT_FLOAT_EQ(world().savedZoom, kMatchCameraZoom);
    EXPECT_NEAR(std::hypot(world().shot.spinX, world().shot.spinY), 0.999f, 1e-5f);
    EXPECT_FLOAT_EQ(world().cameraYaw, yaw) << "a hold keeps the camera still";
    letGo(kCodeHoldE);
    frame();
    EXPECT_FLOAT_EQ(world().zoom, kMatchCameraZoom);
    EXPECT_EQ(world().savedZoom, 0);

    // B tilts the cue: the mouse moved away from the player raises it.
    const float pitch = world().shot.pitch;
    hold(kCodeHoldB);
    source.move(mouse, 0, -100);
    frame();
    EXPECT_NEAR(world().shot.pitch, pitch + 0.2f, 1e-6f);
    letGo(kCodeHoldB);
    frame();

    // S and a pull toward the player take the cue back to 0.5; a click strikes.
    hold(kCodeHoldS);
    source.move(mouse, 0, 1000);
    frame();
    EXPECT_FLOAT_EQ(world().shot.strength, 0.5f);
    source.press(mouse, kCodeLeftButton);
    frame();
    EXPECT_EQ(world().state, kStateShotRunning);
    EXPECT_FLOAT_EQ(world().shot.strength, 0.15f);
    EXPECT_FLOAT_EQ(game->hitParams.strength, 0.5f) << "the strike played the pulled cue";
    EXPECT_TRUE(logged("send hit guaranteed"));
    EXPECT_TRUE(logged("send strike"));
    EXPECT_FALSE(logged("update messages")) << "the strike ends the frame";
}

TEST_F(AimingFrameTest, TheCueRisesOutOfACushionUntilBothRaysAreClear)
{
    const CueRayCast cast = worldCueRayCast(world().newtonWorld);
    const CVector3f tip = cueTipPoint(0, 0, r());
    struct Case {
        const char* what;
        float z; // the cue ball's place; the cue lies toward -z
        bool raised;
    };
    const Case cases[] = {
        {"in the open", 0.6f, false},
        {"against the end cushion", -kTableHalfLength + 1.5f * r(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        placeBalls({0, 0, c.z}, {0.3f, 0, -0.6f});
        startTurn(0);
        frame();
        const float pitch = world().shot.pitch;
        const CCueElevation search = raiseCueClear(pitch, 0, cueBallAt(), tip, cast);
        EXPECT_EQ(search.elevation > pitch + 0.05f, c.raised);
        if (!c.raised) {
            EXPECT_EQ(search.tested, 1) << "a clear path tests one angle";
        }
        // The last angle tested lies within one step below a clear one.
        EXPECT_TRUE(cueRaysClear(tip, cueFrame(search.elevation + kCueElevationStep, 0, cueBallAt()), cast));
        expectMatrixNear(world().cue->getTransform(), cueAt(search.elevation));
        EXPECT_FLOAT_EQ(world().shot.pitch, pitch) << "the shot keeps its elevation";
    }
}

TEST_F(AimingFrameTest, APullAwayFromThePlayerOrAClearedStrikeFlagRefusesTheClick)
{
    struct Case {
        const char* what;
        int32_t pull;
        bool allowed;
        float strength;
    };
    const Case cases[] = {
        {"the cue pushed into the ball", -1000, true, -0.002f},
        {"the rules do not allow a strike", 0, false, 0.15f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startTurn(0);
        world().strikeAllowed = c.allowed;
        hold(kCodeHoldS);
        source.move(mouse, 0, c.pull);
        frame();
        source.press(mouse, kCodeLeftButton);
        frame();
        EXPECT_EQ(world().state, kStateAiming);
        EXPECT_FLOAT_EQ(world().shot.strength, c.strength);
        EXPECT_FALSE(logged("send strike"));
        letGo(kCodeHoldS);
        source.release(mouse, kCodeLeftButton);
        frame();
    }
}

TEST_F(AimingFrameTest, TheLeftButtonHeldKeepsTheMouseFromTurningTheCamera)
{
    startTurn(0);
    world().strikeAllowed = false;
    source.press(mouse, kCodeLeftButton);
    source.move(mouse, 100, 100);
    frame();
    EXPECT_EQ(heldInput().heldAction, kCodeLeftButton);
    EXPECT_EQ(world().cameraYaw, 0);
    EXPECT_FLOAT_EQ(world().cameraPitch, 0.791f);
}

TEST_F(AimingFrameTest, TheHoldsOfEveryStateZoomLookAroundAndMoveTheCentrePointer)
{
    startTurn(0);
    world().cameraMode = kCameraFreeOrbit;

    // Right button: zoom, within 0.3..4.5.
    source.press(mouse, kCodeHoldZoom);
    source.move(mouse, 0, 100);
    frame();
    EXPECT_FLOAT_EQ(world().zoom, kMatchCameraZoom + 0.5f);
    source.move(mouse, 0, 1000);
    frame();
    EXPECT_FLOAT_EQ(world().zoom, 4.5f);
    source.release(mouse, kCodeHoldZoom);
    frame();

    // Middle button: look around within its limits; at rest again once released.
    source.press(mouse, kCodeHoldLook);
    source.move(mouse, 100, 100);
    frame();
    EXPECT_FLOAT_EQ(world().lookYaw, 0.3f);
    EXPECT_FLOAT_EQ(world().lookPitch, -0.3490658f);
    source.release(mouse, kCodeHoldLook);
    frame();
    EXPECT_EQ(world().lookYaw, 0);
    EXPECT_FLOAT_EQ(world().lookPitch, -0.13f);

    // V: the centre pointer shows and moves the target where a ball may stand, turned by the yaw.
    world().cameraTarget = {0.1f, r(), 0.2f};
    world().cameraYaw = 3.14159265f / 2;
    hold(kCodeHoldV);
    source.move(mouse, 0, -100);
    frame();
    EXPECT_EQ(world().cameraMode, kCameraFreeOrbit);
    EXPECT_TRUE(world().centerPointer->isVisible());
    EXPECT_NEAR(world().cameraTarget.x, 0.2f, 1e-5f);
    EXPECT_NEAR(world().cameraTarget.z, 0.2f, 1e-5f);
    EXPECT_NEAR(world().centerPointer->getTransform()(3, 0), 0.2f, 1e-5f);
    // A move into the cushion is dropped.
    world().cameraTarget = {kTableHalfWidth - 1.5f * r(), r(), 0};
    source.move(mouse, 0, -200);
    frame();
    EXPECT_FLOAT_EQ(world().cameraTarget.x, kTableHalfWidth - 1.5f * r());
    letGo(kCodeHoldV);
    frame();
    EXPECT_FALSE(world().centerPointer->isVisible());
}

TEST_F(AimingFrameTest, InTheTopViewTheMouseTurnsTheCueNotTheCamera)
{
    startTurn(0);
    world().cameraMode = kCameraTopView;
    world().shot.yaw = 0.5f;
    source.move(mouse, 100, 100);
    frame();
    EXPECT_FLOAT_EQ(world().shot.yaw, 0.65f);
    EXPECT_EQ(world().cameraYaw, 0);
    EXPECT_FLOAT_EQ(world().cameraPitch, 0.791f);
    const float distance = topViewDistance(world().tableBox, world().camera->getFOV());
    const CVector3f eye = cameraAt();
    EXPECT_NEAR(std::fabs(eye.y), std::fabs(distance), 1e-4f) << "straight above the table's centre";
    EXPECT_NEAR(eye.x, 0, 1e-4f);
    EXPECT_NEAR(eye.z, 0, 1e-4f);
}

TEST_F(AimingFrameTest, TheComputerPlayerShowsEachChoiceThenPausesThenTurnsPullsAndStrikes)
{
    // Its choices differ from the record of the turn: each is shown, then 1500 ms pass.
    startTurn(0);
    world().shot.cueBall = nullptr;
    world().shot.targetClass = nullptr;
    world().shot.targetPocket = nullptr;
    world().shot.yaw = 0;
    world().shot.pitch = kCueDegree;
    world().shot.strength = 0.15f;
    world().state = kStateAICue;
    CHitParams& chosen = world().bestShot;
    chosen = world().shot;
    chosen.cueBall = findBall(0);
    chosen.targetClass = findBallClass(9);
    chosen.targetPocket = JIDClass<JPocket>::find(2);
    ASSERT_TRUE(chosen.targetPocket);
    chosen.yaw = 0.1f;
    chosen.pitch = 0.05f;
    chosen.strength = 0.2f;
    world().searchDone = true;
    world().aiPullBack = pullBackFor(chosen.strength);

    struct Shown {
        const char* what;
        int frame;
    };
    std::vector<Shown> shown;
    std::vector<float> yaws, offsets;
    const auto note = [&](int n, const char* what, bool now) {
        if (now && std::none_of(shown.begin(), shown.end(), [&](const Shown& s) { return s.what == what; }))
            shown.push_back({what, n});
    };
    int n = 0;
    for (; n < 400 && world().state == kStateAICue; ++n) {
        frame(100);
        note(n, "cue ball", world().shot.cueBall == chosen.cueBall);
        note(n, "class", world().shot.targetClass == chosen.targetClass);
        note(n, "pocket", world().shot.targetPocket == chosen.targetPocket);
        yaws.push_back(world().shot.yaw);
        offsets.push_back(world().shot.strength);
    }
    ASSERT_EQ(world().state, kStateShotRunning);
    ASSERT_EQ(shown.size(), 3u);
    // Frame 0 only notes the search's end; each choice is followed by 15 frames of 100 ms.
    EXPECT_EQ(shown[0].frame, 1);
    EXPECT_EQ(shown[1].frame, 17);
    EXPECT_EQ(shown[2].frame, 33);
    // Then the cue turns (0.15 rad per 100 ms: the 0.1 in one frame), tilts, pulls back to 0.25 by
    // at most 0.05 a frame and comes forward, each move ending exactly on its goal; the strike
    // plays the chosen shot.
    EXPECT_EQ(yaws[48], 0);
    EXPECT_EQ(yaws[49], 0.1f);
    const auto top = std::max_element(offsets.begin(), offsets.end());
    EXPECT_EQ(*top, 0.25f);
    EXPECT_TRUE(std::is_sorted(offsets.begin(), top + 1));
    for (size_t i = 1; i < offsets.size(); ++i)
        EXPECT_LE(std::fabs(offsets[i] - offsets[i - 1]), 0.05f + 1e-6f) << "frame " << i;
    EXPECT_EQ(offsets.back(), 0.2f);
    EXPECT_EQ(world().aiPullBack, 0);
    EXPECT_LT(n, 60) << "a few frames of moves after the last pause";
    EXPECT_EQ(game->hitParams.yaw, chosen.yaw);
    EXPECT_EQ(game->hitParams.pitch, chosen.pitch);
    EXPECT_EQ(game->hitParams.strength, chosen.strength);
}

TEST_F(AimingFrameTest, AComputerPlayerWhoseChoicesAlreadyMatchStartsTurningAtOnce)
{
    startTurn(0);
    world().state = kStateAICue;
    const float yaw = world().shot.yaw;
    world().bestShot = world().shot;
    world().bestShot.yaw = yaw + 1.0f;
    world().searchDone = true;
    world().aiPullBack = 0;
    frame(16);
    EXPECT_FALSE(world().searchDone);
    EXPECT_EQ(world().shot.yaw, yaw) << "the frame after the search does nothing else";
    frame(16);
    EXPECT_NEAR(world().shot.yaw, yaw + 16 * 0.0015f, 1e-6f);
}

TEST_F(AimingFrameTest, AComputerTurnSearchesThenPlaysItsShotThroughTheCue)
{
    startTurn(1);
    ASSERT_EQ(world().state, kStateAIThinking);
    frame(); // the fake clock stands still: the whole search runs in this frame's slice
    ASSERT_EQ(world().state, kStateAICue);
    ASSERT_EQ(world().bestShot.cueBall, findBall(0));
    const CHitParams chosen = world().bestShot;
    float pulled = 0;
    int frames = 0;
    for (; frames < 2000 && world().state == kStateAICue; ++frames) {
        const float yaw = world().shot.yaw;
        frame(16);
        EXPECT_LE(std::fabs(wrapAngle(world().shot.yaw - yaw)), 16 * 0.0015f + 1e-6f) << "frame " << frames;
        pulled = std::max(pulled, world().shot.strength);
        EXPECT_TRUE(world().cue->isVisible() || world().state == kStateShotRunning);
    }
    ASSERT_EQ(world().state, kStateShotRunning);
    EXPECT_GT(frames, 1);
    EXPECT_GE(pulled, std::max(0.25f, chosen.strength) - 1e-6f);
    EXPECT_EQ(game->hitParams.yaw, chosen.yaw);
    EXPECT_EQ(game->hitParams.strength, chosen.strength);
}

TEST_F(AimingFrameTest, TheNearPlaneMovesOutToTheTableUnlessTheCameraIsInsideIt)
{
    startTurn(0);
    world().cameraMode = kCameraFreeOrbit;
    world().cameraTarget = {0, r(), 0};
    world().cueLength = 0.1f;
    frame();
    const CVector3f eye = cameraAt();
    EXPECT_FALSE(raisedTableBox(world().tableBox, r()).contains(eye));
    const float outside = world().camera->getNearPlane();
    EXPECT_GT(outside, kMinNearPlane);
    EXPECT_LT(outside, (eye - world().cameraTarget).length());

    world().zoom = 0.3f;
    world().cameraPitch = 0;
    frame();
    ASSERT_TRUE(raisedTableBox(world().tableBox, r()).contains(cameraAt()));
    EXPECT_FLOAT_EQ(world().camera->getNearPlane(), kMinNearPlane);
}

TEST_F(AimingFrameTest, TheCanopyHidesOnlyWhenTheCameraLooksDownThroughIt)
{
    startTurn(0);
    world().canopy = makeJ<JGroup>();
    world().canopyWorldBox = {{-0.8f, 1.0f, -1.5f}, {0.8f, 1.2f, 1.5f}};
    world().cameraMode = kCameraFreeOrbit;
    world().cameraTarget = {0, r(), 0};
    struct Case {
        const char* what;
        float zoom;
        float pitch;
        bool shown;
    };
    const Case cases[] = {
        {"from high above the centre", 4.5f, 1.5707964f, false},
        {"below the canopy", 0.3f, 1.5707964f, true},
        {"from far off to the side", 4.5f, 0.3f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world().zoom = c.zoom;
        world().cameraPitch = c.pitch;
        frame();
        EXPECT_EQ(world().canopy->isVisible(), c.shown);
    }
}

TEST_F(AimingFrameTest, WithoutACueBallTheCueItsSpotAndTheStrikeDoNothing)
{
    game->cueBalls.clear();
    startTurn(0);
    ASSERT_FALSE(world().shot.cueBall);
    const CVector3f target = world().cameraTarget;
    hold(kCodeHoldS);
    source.move(mouse, 0, 100);
    frame();
    EXPECT_FALSE(world().cue->isVisible());
    EXPECT_FALSE(logged("send hit frequent"));
    EXPECT_TRUE(world().cueTipAimMatrix->getValue() == CMatrix::identity());
    EXPECT_EQ(world().cameraTarget, target) << "the camera behind the cue keeps its target";
    source.press(mouse, kCodeLeftButton);
    frame();
    EXPECT_EQ(world().state, kStateAiming);
    EXPECT_FALSE(logged("send strike"));
}

TEST_F(AimingFrameTest, TheFollowCameraWithoutACueBallKeepsItsTarget)
{
    for (int32_t state : {kStateAICue, kStateRemoteTurn}) {
        SCOPED_TRACE("state " + std::to_string(state));
        world().state = state;
        world().cameraMode = kCameraBehindCue;
        world().shot.cueBall = nullptr;
        world().bestShot = world().shot;
        world().searchDone = false;
        world().aiAimDelay = 1500;
        world().cameraTarget = {0.2f, r(), 0.3f};
        world().zoom = 2.0f;
        frame();
        EXPECT_EQ(world().cameraTarget, CVector3f(0.2f, r(), 0.3f));
        EXPECT_FLOAT_EQ(world().zoom, 2.0f);
        EXPECT_FALSE(world().cue->isVisible());
    }
}

TEST_F(AimingFrameTest, TheFollowCameraKeepsTheCueBallInViewInTheComputersTurn)
{
    startTurn(0);
    world().state = kStateRemoteTurn;
    world().cameraMode = kCameraBehindCue;
    // The camera looks at the far end while the cue ball waits behind it.
    world().cameraTarget = {0, r(), -1.0f};
    world().cameraYaw = 3.14159265f;
    world().zoom = 0.5f;
    frame();
    frame();
    EXPECT_GT(world().zoom, 0.5f) << "the camera backs away";
    EXPECT_GT(world().cameraTarget.z, -1.0f) << "and slides toward the ball";
}

} // namespace
} // namespace Tk3D::Testing
