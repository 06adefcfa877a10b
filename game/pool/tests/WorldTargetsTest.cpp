// The world's markers, target picking, special-action line and ball in hand on the test table with
// the physics layer: the markers' colours and places at the ends of the pulse, the goal arrow's
// ball (hidden with none in play), the markers in the frame's update, Shift-clicks on balls and
// pockets, the offered actions with Tab and Enter, and the cue ball held within the rules' limits,
// moved with M and lifted off another ball.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/app/PointerInput.h"
#include "engine/core/Clock.h"
#include "engine/frame/EngineFrame.h"
#include "engine/scene/Camera.h"
#include "game/input/FrameInput.h"
#include "game/input/ScriptedInput.h"
#include "game/pool/Player.h"
#include "game/pool/TargetMaths.h"
#include "game/pool/tests/PoolFixture.h"
#include "game/pool/tests/TestScenes.h"
#include "tests/support/MatrixNear.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

// A quarter turn in radians. As a rotation about x it tips the camera's +z line of sight straight
// down, which the pocket test needs.
constexpr float kHalfPi = 1.5707964f;

// The matrices act on row vectors, so the translation sits in the fourth row. The marker tests use
// this to check where an arrow is without fixing its rotation or scale.
CVector3f translationOf(const CMatrix& m)
{
    return {m._41, m._42, m._43};
}

class WorldTargets : public CPoolFixture {
protected:
    // Held keys and the pointer are global state, so they are cleared here and again in TearDown;
    // a key held by one test would otherwise act in the next. The base fixture runs first, because
    // the steps after it work on its world.
    void SetUp() override
    {
        CPoolFixture::SetUp();
        heldInput() = {};
        pointerInput() = {};
        useTestTable();
        game = &startGame("9ball");
        world().initPhysics(false, false);
        r = world().ballRadius;
        // Empty groups are enough, since the tests read only visibility, transform and recorded
        // colour. They start hidden, so a marker found visible later was shown by the step under
        // test.
        for (JPtr<JNode>* marker : {&world().ballMover, &world().goalArrow, &world().goalArrow2}) {
            *marker = makeJ<JGroup>();
            (*marker)->setVisible(false);
        }
        world().state = kStateAiming;
        world().striker = true;
        // Tests that call a single step hand it this frame directly, so its state and aiming flag
        // are set to agree with the world's. Tests that run engineFrameMove do not pass it.
        frame.state = kStateAiming;
        frame.aiming = true;
    }
    void TearDown() override
    {
        // Some tests make the world the root scene, so that link is dropped before the base
        // fixture takes its own set-up down.
        setRootScene(nullptr);
        heldInput() = {};
        pointerInput() = {};
        CPoolFixture::TearDown();
    }

    // A camera at `at`, looking along +z turned by `orientation`, made the world's.
    void useCamera(const CMatrix& orientation, const CVector3f& at)
    {
        world().camera = makeJ<JCamera>(1.0f, 0.1f, 100.0f);
        // With row vectors the left factor applies first: the camera is turned about its own
        // origin and then moved. In the other order the turn would swing `at` around the world's
        // origin.
        world().camera->setTransform(orientation * CMatrix::translation(at.x, at.y, at.z));
        world().camera->validate();
    }
    // A left click at the middle of the view in this frame.
    void click(bool heldBefore = false)
    {
        // The fourth value is the button. Down now and up before is the edge that counts as a
        // click; passing true for heldBefore makes it a button that is merely still down.
        pointerInput().current = {0, 0, 0, true};
        pointerInput().previous = {0, 0, 0, heldBefore};
    }
    // The result of find is dereferenced unchecked, so the id must belong to a registered ball.
    // The same holds for ballClass below.
    JBall& ball(int32_t id) { return *JIDClass<JBall>::find(id); }
    JBallClass& ballClass(int32_t id) { return *JIDClass<JBallClass>::find(id); }
    // The name is given without its prefix: "front" is read from the table's node "mark_front",
    // which the limits test moves.
    CVector3f front() { return world().getMarkPosition("front"); }

    CRecordingGame* game = nullptr;
    float r = 0;
    // The steps take this frame and may write to it, as the lift does with `aiming`. Values stay
    // from one call to the next within a test, so a test sets again what an earlier call changed.
    JWorld::CUpdateFrame frame;
};

// ---- Markers ------------------------------------------------------------------------------------

TEST_F(WorldTargets, MarkersPulseOverTheCueBallTheTargetBallAndThePocket)
{
    JBall& cue = placeBall(0, 0.1f, -0.3f);
    JBall& target = placeBall(3, -0.2f, 0.4f);
    world().shot.cueBall = &cue;
    world().shot.targetClass = &ballClass(3);
    world().shot.targetPocket = JIDClass<JPocket>::find(2);
    // The ball mover needs both a cue ball and ball in hand; with mode 0 it would stay hidden and
    // the visibility check below would fail.
    world().ballInHandMode = 1;
    const CBoundingBoxf pocketBox = world().shot.targetPocket->getWorldBox();
    // Only the two ends of the pulse are tried. They fix both the opacity and the height of a
    // linear movement between them.
    for (float p : {0.0f, 1.0f}) {
        SCOPED_TRACE(p);
        frame.pulse = p;
        world().updateMarkers(frame);
        for (JNode* marker : {world().ballMover.get(), world().goalArrow.get(), world().goalArrow2.get()})
            EXPECT_TRUE(marker->isVisible());
        // Transparent at p = 0, opaque at 1; the pocket's arrow is yellow-green.
        EXPECT_EQ(recorder.markerColours[world().ballMover.get()], CVector4f(1, 1, 0, p));
        EXPECT_EQ(recorder.markerColours[world().goalArrow.get()], CVector4f(1, 1, 0, p));
        EXPECT_EQ(recorder.markerColours[world().goalArrow2.get()], CVector4f(0.5f, 1, 0, p));
        // The whole matrix is compared with the helper's result for the same pulse, radius and
        // position. This checks that the update passes the right values on, not the helper's own
        // numbers.
        expectMatrixNear(world().ballMover->getTransform(), ballMoverTransform(p, r, cue.getPosition()));
        // Three radii above the target's centre at p = 0, 1.02 radii at p = 1.
        const CVector3f arrow = translationOf(world().goalArrow->getTransform());
        expectVectorNear(arrow, target.getPosition() + CVector3f(0, (p == 0 ? 3.0f : 1.02f) * r, 0), 1e-5f);
        const CVector3f pocketArrow = translationOf(world().goalArrow2->getTransform());
        // The arrow stands over the middle of the pocket's box in x and z, but its height counts
        // from the top of the table's box: 2 * 0.05 = 0.1 above it at p = 0, and 0.02 * 0.05 =
        // 0.001 at p = 1.
        expectVectorNear(pocketArrow,
                         {(pocketBox.min.x + pocketBox.max.x) / 2, world().tableBox.max.y + (2 - 1.98f * p) * 0.05f,
                          (pocketBox.min.z + pocketBox.max.z) / 2},
                         1e-5f);
    }
}

TEST_F(WorldTargets, GoalArrowMarksABallInPlayOfTheTargetClassAndStaysHiddenWithNone)
{
    // Three balls of one class; the second is out of play.
    JBallClass& stripes = ballClass(4);
    // Ball 20 is created but not placed, so it has no part in the cycle. The balls in play are 4,
    // 21 and 22, in that order.
    std::vector<JPtr<JBall>> extra;
    for (int32_t id : {20, 21, 22})
        extra.push_back(makeJ<JBall>(id, &stripes));
    placeBall(4, 0.0f, 0.1f);
    placeBall(21, 0.1f, 0.2f);
    placeBall(22, 0.2f, 0.3f);
    world().shot.targetClass = &stripes;
    // The clock stands still during the loop, so the time since the pulse started is exactly the
    // case's value. It is set well above the largest offset, which keeps the start time positive:
    // 50000 - 9000 = 41000.
    frameClock().time = 50000;

    struct Case {
        const char* what;
        int32_t sinceStart; // ms since the pulse started
        int32_t marked;     // the ball the arrow is over
    };
    // The expected balls follow from a 3000 ms period and three balls in play: 7000 / 3000 gives
    // 2, the third ball, and 9000 / 3000 gives 3, which wraps to the first.
    const Case cases[] = {
        {"just started", 0, 4},
        {"7000 ms in: the third ball in play", 7000, 22},
        {"9000 ms in: round again", 9000, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pulseStartTime = 50000 - c.sinceStart;
        world().updateMarkers(frame);
        // An assertion that ends the test, because the position of an arrow that was not shown
        // says nothing.
        ASSERT_TRUE(world().goalArrow->isVisible());
        expectVectorNear(translationOf(world().goalArrow->getTransform()),
                         ball(c.marked).getPosition() + CVector3f(0, 3 * r, 0), 1e-5f);
    }

    // None of the class left in play: nothing to mark, and no division by zero.
    for (int32_t id : {4, 21, 22})
        ball(id).removeBody();
    // The last case left the arrow visible. It is hidden by hand, so that the check below proves
    // the update does not show it again.
    world().goalArrow->setVisible(false);
    world().updateMarkers(frame);
    EXPECT_FALSE(world().goalArrow->isVisible());
    EXPECT_TRUE(world().goalArrowBalls.empty());
    // This loop also reaches ball 20, which was not placed, and balls 21 and 22, whose bodies are
    // already gone. It relies on removeBody accepting a ball without a body.
    for (const JPtr<JBall>& b : extra)
        b->removeBody();
}

TEST_F(WorldTargets, MarkersShowOnlyWhatApplies)
{
    placeBall(0, 0.1f, -0.3f);
    world().shot.cueBall = &ball(0);
    world().ballInHandMode = 0; // the cue ball stays where it is
    world().updateMarkers(frame);
    EXPECT_FALSE(world().ballMover->isVisible());
    EXPECT_FALSE(world().goalArrow->isVisible()) << "no target class";
    EXPECT_FALSE(world().goalArrow2->isVisible()) << "no pocket called";
    // Mode 2 would allow the mover, so now the missing cue ball alone keeps it hidden. Above it
    // was the other way round: a cue ball, but no ball in hand.
    world().ballInHandMode = 2;
    world().shot.cueBall = nullptr;
    world().updateMarkers(frame);
    EXPECT_FALSE(world().ballMover->isVisible()) << "no cue ball";
}

TEST_F(WorldTargets, TheFrameShowsMarkersWhileAShotIsChosenAndHidesThemOtherwise)
{
    placeBall(5, 0.2f, 0.2f);
    world().shot.targetClass = &ballClass(5);
    // engineFrameMove works on the root scene, so the world must be set there for its update to
    // run.
    setRootScene(&world());
    struct Case {
        int32_t state;
        bool shown;
    };
    // The order matters: the two states that show the arrow come first and leave it visible, so
    // the two after them pass only if the frame really hides it.
    for (const Case& c : {Case{kStateAiming, true}, Case{kStateRemoteTurn, true}, Case{kStateWaiting, false},
                          Case{kStateStartMenus, false}}) {
        world().state = c.state;
        // Set by hand before the frame. With no action offered and no cue ball chosen, nothing
        // shows the line again, so false afterwards means that the frame hid it.
        recorder.targetActionsShown = true;
        engineFrameMove(16);
        EXPECT_EQ(world().goalArrow->isVisible(), c.shown) << "state " << c.state;
        EXPECT_FALSE(recorder.targetActionsShown) << "the special-action line is hidden first";
    }
}

// ---- Target picking -------------------------------------------------------------------------------

TEST_F(WorldTargets, AClickPicksTheNearestBallsClassOrCueBall)
{
    // Looking along +z at ball height from behind the foot of the table: balls 1 and 2 lie on the
    // line of sight, 2 nearer; ball 3 is off to the side.
    useCamera(CMatrix::identity(), {0, r, -1.2f});
    // From the camera at z = -1.2, ball 1 is 1.7 away and ball 2 is 1.3 away, so ball 2 covers
    // ball 1.
    placeBall(1, 0, 0.5f);
    placeBall(2, 0, 0.1f);
    placeBall(3, 0.3f, -0.5f);
    placeBall(0, 0.3f, 0.5f);

    struct Case {
        const char* what;
        std::vector<int32_t> classes, cueBalls;
        int32_t targetClass; // -1: none
        int32_t cueBall;     // -1: none
    };
    // In each case the ray meets ball 2 first, and that ball alone decides. In the last two cases
    // class 1 is allowed and ball 1 lies behind, yet it is not taken: a refused or differently
    // used ball does not let the click through.
    const Case cases[] = {
        {"the nearer ball's class", {1, 2}, {0}, 2, -1},
        {"a ball the player may strike", {1}, {0, 2}, -1, 2},
        {"a ball the rules do not allow", {1}, {0}, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        game->targetClasses.clear();
        game->cueBalls.clear();
        for (int32_t id : c.classes)
            game->targetClasses.insert(&ballClass(id));
        for (int32_t id : c.cueBalls)
            game->cueBalls.insert(&ball(id));
        // The choices of the case before are cleared, so that whatever is set afterwards came from
        // this click.
        world().shot.targetClass = nullptr;
        world().shot.cueBall = nullptr;
        world().shot.targetPocket = nullptr;
        click();
        world().pickTargets(frame);
        EXPECT_EQ(world().shot.targetClass.get(), c.targetClass < 0 ? nullptr : &ballClass(c.targetClass));
        EXPECT_EQ(world().shot.cueBall.get(), c.cueBall < 0 ? nullptr : &ball(c.cueBall));
        EXPECT_EQ(world().shot.targetPocket.get(), nullptr) << "pockets are not tested when a ball is hit";
    }

    // Only the frame in which the button goes down picks.
    game->targetClasses = {&ballClass(2)};
    world().shot.targetClass = nullptr;
    click(true);
    world().pickTargets(frame);
    EXPECT_EQ(world().shot.targetClass.get(), nullptr);
}

TEST_F(WorldTargets, HoldingShiftAndClickingPicksInTheFramesUpdate)
{
    useCamera(CMatrix::identity(), {0, r, -1.2f});
    placeBall(2, 0, 0.1f);
    game->targetClasses = {&ballClass(2)};
    CActionMapState bindings;
    // The source refers to the bindings, so they are declared first and outlive it.
    CScriptedInputSource source{bindings};
    // Shift switches to picking only while the input is captured, so both flags are needed.
    source.setCaptured(true);
    source.setShiftDown(true);
    world().inputSource = &source;
    setRootScene(&world());

    // One click serves both frames: the test does not touch the pointer again, and the second
    // frame still finds the button newly pressed.
    click();
    engineFrameMove(16);
    EXPECT_EQ(world().state, kStatePickingTargets);
    EXPECT_EQ(world().shot.targetClass.get(), nullptr) << "the frame that switched still aims";
    engineFrameMove(16);
    EXPECT_EQ(world().shot.targetClass.get(), &ballClass(2));
    // The source is a local variable, so the world's pointer to it must be cleared before the test
    // returns and the fixture is torn down.
    world().inputSource = nullptr;
}

TEST_F(WorldTargets, AClickOnNoBallCallsThePocketUnderIt)
{
    // Straight down over pocket 3 (a side pocket); no ball on the way.
    const CBoundingBoxf box = JIDClass<JPocket>::find(2)->getWorldBox();
    const CVector3f over((box.min.x + box.max.x) / 2, 2, (box.min.z + box.max.z) / 2);
    useCamera(CMatrix::rotationX(kHalfPi), over);
    placeBall(1, 0, 0.5f);
    game->targetPockets = {JIDClass<JPocket>::find(0)};
    click();
    world().pickTargets(frame);
    EXPECT_EQ(world().shot.targetPocket.get(), nullptr) << "a pocket the player may not call";

    // The same click now succeeds, the only difference being that the game allows this pocket. The
    // first half thus shows that the ray did not fail for want of a hit.
    game->targetPockets.insert(JIDClass<JPocket>::find(2));
    frameClock().time = 90000;
    pulseStartTime = 0;
    click();
    world().pickTargets(frame);
    EXPECT_EQ(world().shot.targetPocket.get(), JIDClass<JPocket>::find(2));
    EXPECT_EQ((90000 - pulseStartTime) % 3000, 0) << "the pulse restarts at a whole period";
    // The start may be set back by up to 63 periods, 189000 ms. Whole periods leave the pulse at
    // its beginning, while their number decides which ball of a class the goal arrow marks.
    EXPECT_LE(90000 - pulseStartTime, 63 * 3000);
}

// ---- Special-action line --------------------------------------------------------------------------

TEST_F(WorldTargets, TabStepsThroughTheOfferedActionsAndWraps)
{
    // Only one of the two actions has a text, so "pass" shows what happens when the lookup finds
    // none.
    recorder.texts["push_out"] = "Push out";
    struct Case {
        const char* what;
        std::vector<std::string> actions;
        int32_t index, tabs;
        int32_t newIndex;
        bool prevNext;
        std::vector<std::string> sent;
    };
    // The index does not wrap by remainder. Past the end it goes to 0: 1 + 2 = 3 with two entries
    // gives 0, where a remainder would give 1. Below 0 it goes to the last entry: 0 - 1 gives 1. A
    // message is sent only if Tab was used and there is more than one entry, so correcting the
    // stale index 4 stays silent.
    const Case cases[] = {
        {"two entries, index 1, Tab twice", {"push_out", "pass"}, 1, 2, 0, true, {"send action push_out"}},
        {"back past the start", {"push_out", "pass"}, 0, -1, 1, true, {"send action pass"}},
        {"one entry: Tab does nothing", {"push_out"}, 0, 3, 0, false, {}},
        {"a stale index wraps to the start", {"push_out"}, 4, 0, 0, false, {}},
        {"no Tab: nothing sent", {"push_out", "pass"}, 1, 0, 1, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This empties the log but keeps the texts set before the loop, which the later cases
        // still need.
        recorder.clear();
        recorder.targetActionsShown = false;
        world().specialActions = c.actions;
        world().specialActionIndex = c.index;
        // The count is signed; a negative one steps backwards.
        frame.input.tabCount = c.tabs;
        world().applyBallInHandAndSpecialActions(frame);
        EXPECT_EQ(world().specialActionIndex, c.newIndex);
        EXPECT_TRUE(recorder.targetActionsShown);
        EXPECT_EQ(recorder.targetActionPrevNext, c.prevNext);
        const std::string& entry = c.actions[size_t(c.newIndex)];
        EXPECT_EQ(recorder.targetActionText, entry == "push_out" ? "Push out" : entry) << "the key without a text";
        EXPECT_EQ(recorder.log, c.sent);
    }

    world().specialActions.clear();
    recorder.targetActionsShown = false;
    world().applyBallInHandAndSpecialActions(frame);
    EXPECT_FALSE(recorder.targetActionsShown) << "nothing offered";
}

TEST_F(WorldTargets, TheLineNamesTheKeyOfTheRuleChoiceAndOfBallInHand)
{
    recorder.texts = {{"push_out", "Push out"},
                      {"target_take", "%s: press %s"},
                      {"target_inhand", "Ball in hand: hold %s"}};
    // The names are looked up by action code. 0x8 is the code that the ball-moving test below puts
    // into heldAction, so the hint names the key that really moves the ball.
    recorder.keyNames = {{0x20000004, "Return"}, {0x8, "M"}};
    world().specialActions = {"push_out"};
    world().specialActionIndex = 0;
    world().applyBallInHandAndSpecialActions(frame);
    EXPECT_EQ(recorder.targetActionText, "Push out: press Return");

    // Ball in hand without a rule choice: the key that moves the ball.
    world().specialActions.clear();
    world().shot.cueBall = &ball(0);
    world().ballInHandMode = 1;
    recorder.targetActionsShown = false;
    world().applyBallInHandAndSpecialActions(frame);
    EXPECT_TRUE(recorder.targetActionsShown);
    EXPECT_EQ(recorder.targetActionText, "Ball in hand: hold M");
    EXPECT_FALSE(recorder.targetActionPrevNext);

    // A rule choice holds the line; unbound keys leave the texts bare and ball in hand unsaid.
    world().specialActions = {"push_out"};
    recorder.keyNames.clear();
    world().applyBallInHandAndSpecialActions(frame);
    EXPECT_EQ(recorder.targetActionText, "Push out");
    world().specialActions.clear();
    // With no action left and no key name, the ball-in-hand line would have nothing to name, so it
    // is not shown at all.
    recorder.targetActionsShown = false;
    world().applyBallInHandAndSpecialActions(frame);
    EXPECT_FALSE(recorder.targetActionsShown);
}

TEST_F(WorldTargets, EnterPerformsTheActionAndRestartsTheTurnOnTheStriker)
{
    JPlayer::getPlayers() = {makeJ<JLocalPlayer>("Anna"), makeJ<JLocalPlayer>("Ben")};
    placeBall(0, 0, -0.3f);
    // The test sets no cue ball in the shot itself. Finding ball 0 there afterwards means that the
    // new turn took it from the game's allowed cue balls.
    game->cueBalls = {&ball(0)};
    world().specialActions = {"push_out", "pass"};
    world().specialActionIndex = 1;
    frame.input.enterPressed = true;
    world().applyBallInHandAndSpecialActions(frame);
    EXPECT_EQ(world().state, kStateAiming);
    EXPECT_EQ(world().shot.cueBall.get(), &ball(0)) << "the turn started again: the shot was reset";
    // The log must have entries before front() and back() are read, as both are undefined on an
    // empty vector.
    ASSERT_FALSE(recorder.log.empty());
    EXPECT_EQ(recorder.log.front(), "message do_action pass");
    // The order is fixed at both ends: the game is told first and the other side last. The turn's
    // sound may come anywhere in the log.
    EXPECT_EQ(recorder.log.back(), "send action performed pass");
    EXPECT_NE(std::find(recorder.log.begin(), recorder.log.end(), "sound Turn_Start"), recorder.log.end());

    // The other peer performs it too but leaves the turn to the striker.
    recorder.clear();
    world().striker = false;
    world().shot.cueBall = nullptr;
    // Enter is still pressed in the frame and the index still names "pass", so the same action
    // runs again. The exact log shows that no turn start was added.
    world().applyBallInHandAndSpecialActions(frame);
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"message do_action pass", "send action performed pass"}));
    EXPECT_EQ(world().shot.cueBall.get(), nullptr);
}

// ---- Ball in hand ---------------------------------------------------------------------------------

TEST_F(WorldTargets, TheCueBallInHandIsKeptWithinTheModesLimits)
{
    // The mark at ball height, at (0, r, 1).
    world().table->getNamedNode("mark_front")->setTransform(CMatrix::translation(0, r, 1));
    const CVector3f f = front();
    expectVectorNear(f, {0, r, 1});
    struct Case {
        const char* what;
        int32_t mode;
        CVector3f offset; // from the front mark
        CVector3f expected;
    };
    // Mode 3 keeps the ball within about 0.292 of the mark and preserves its direction: (0.5,
    // -0.5) is 0.7071 long, and scaled by 0.292 / 0.7071 each part becomes 0.2065. The second case
    // is 0.1414 long and stays. Mode 2 limits z alone to the mark's z and leaves x as it is.
    const Case cases[] = {
        {"mode 3 pulls (0.5, r, 0.5) back to about (0.2065, r, 0.7935)", 3, {0.5f, 0, -0.5f}, {0.20648f, 0, -0.20648f}},
        {"mode 3 within reach", 3, {0.1f, 0, -0.1f}, {0.1f, 0, -0.1f}},
        {"mode 2 past the mark", 2, {0.2f, 0, 0.3f}, {0.2f, 0, 0}},
        {"mode 2 behind the mark", 2, {0.2f, 0, -0.4f}, {0.2f, 0, -0.4f}},
        {"mode 1 anywhere", 1, {0.2f, 0, 0.9f}, {0.2f, 0, 0.9f}}, // off the table: no test
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorder.clear();
        JBall& cue = ball(0);
        // The ball still has its body from the case before, so that is removed before the ball is
        // placed anew.
        cue.removeBody();
        placeBall(0, f.x + c.offset.x, f.z + c.offset.z);
        world().shot.cueBall = &cue;
        world().ballInHandMode = c.mode;
        world().applyBallInHandAndSpecialActions(frame);
        expectVectorNear(cue.getPosition(), CVector3f(f.x, r, f.z) + c.expected, 1e-4f);
        // A corrected position must reach the other side, so it is sent as guaranteed; a ball that
        // was already within the limits causes no message.
        const bool moved = !(c.expected == c.offset);
        EXPECT_EQ(recorder.log,
                  moved ? std::vector<std::string>{"send ball 0 guaranteed"} : std::vector<std::string>{});
    }
}

TEST_F(WorldTargets, AMissingFrontMarkHoldsTheBallBehindTheOrigin)
{
    EXPECT_EQ(world().getMarkPosition("nowhere"), CVector3f());
    // This reference keeps the table alive while the world's own pointer is null, so that it can
    // be put back after the call.
    JPtr<JScene> table = world().table;
    placeBall(0, 0.1f, 0.3f);
    world().shot.cueBall = &ball(0);
    world().ballInHandMode = 2;
    world().table = nullptr; // no table, no marks
    world().applyBallInHandAndSpecialActions(frame);
    world().table = table;
    // A missing mark reads as the origin, so mode 2 limits z to 0: the ball goes from 0.3 to 0 and
    // keeps its x of 0.1.
    expectVectorNear(ball(0).getPosition(), {0.1f, r, 0});
}

TEST_F(WorldTargets, MMovesTheBallOverFreeClothOnly)
{
    JBall& cue = placeBall(0, 0, 0.3f);
    world().shot.cueBall = &cue;
    world().ballInHandMode = 1;
    world().cameraYaw = 0;
    frame.cameraMode = 0;
    // A reference to the global input, so the changes below act on the next call. No frame runs
    // here to carry the held key over, which is why the release further down sets the previous
    // action itself.
    CHeldInput& held = heldInput();
    held.heldAction = 0x8;
    held.mouseDeltaX = 100;
    held.mouseDeltaY = -50; // away from the player: +z at yaw 0
    world().applyBallInHandAndSpecialActions(frame);
    // One mouse count moves the ball by 0.001: 100 gives 0.1 in x, and -50 gives 0.05 in z, from
    // 0.3 to 0.35. The camera's target follows the ball.
    expectVectorNear(cue.getPosition(), {0.1f, r, 0.35f});
    expectVectorNear(world().cameraTarget, {0.1f, r, 0.35f});
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"send ball 0 frequent"}));

    // Into the side cushion: dropped, without a message.
    recorder.clear();
    // This would bring the ball's centre exactly to the cushion line: 0.1 + (kTableHalfWidth -
    // 0.1). The whole step is refused, not shortened to the free part.
    held.mouseDeltaX = 1000 * (kTableHalfWidth - 0.1f);
    held.mouseDeltaY = 0;
    world().applyBallInHandAndSpecialActions(frame);
    expectVectorNear(cue.getPosition(), {0.1f, r, 0.35f});
    EXPECT_TRUE(recorder.log.empty());

    // In the top view the mouse's axes swap: (dy, 0, dx).
    held.mouseDeltaX = 20;
    held.mouseDeltaY = 10;
    frame.cameraMode = 1;
    world().applyBallInHandAndSpecialActions(frame);
    // dy = 10 adds 0.01 to x and dx = 20 adds 0.02 to z.
    expectVectorNear(cue.getPosition(), {0.11f, r, 0.37f});

    // Released: the last place is sent for sure.
    recorder.clear();
    // Held before and not now is the release. The updates sent during the move are only
    // "frequent", so this one settles the final place.
    held.previousHeldAction = 0x8;
    held.heldAction = 0;
    world().applyBallInHandAndSpecialActions(frame);
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"send ball 0 guaranteed"}));
}

TEST_F(WorldTargets, ACueBallOverAnotherBallFloatsAndCannotBeStruck)
{
    JBall& cue = placeBall(0, 0, 0.3f);
    // The centres are about 0.032 apart, less than a ball's diameter, so the two would overlap on
    // the cloth.
    placeBall(1, 0.03f, 0.31f);
    world().shot.cueBall = &cue;
    world().ballInHandMode = 1;
    world().applyBallInHandAndSpecialActions(frame);
    expectVectorNear(cue.getPosition(), {0, 3.2f * r, 0.3f});
    EXPECT_FALSE(frame.aiming);
    EXPECT_TRUE(recorder.log.empty()) << "the lift sends nothing";

    // Moved clear with M: back on the cloth, and the cue may strike again.
    frame.aiming = true;
    heldInput().heldAction = 0x8;
    heldInput().mouseDeltaX = -150;
    world().applyBallInHandAndSpecialActions(frame);
    expectVectorNear(cue.getPosition(), {-0.15f, r, 0.3f});
    EXPECT_TRUE(frame.aiming);

    // Without ball in hand nothing moves.
    world().ballInHandMode = 0;
    // The ball is put 0.01 from ball 1, with M still held and the mouse still moved. Mode 0 must
    // suppress both the lift and the move.
    cue.updateBody({0.03f, r, 0.3f});
    world().applyBallInHandAndSpecialActions(frame);
    expectVectorNear(cue.getPosition(), {0.03f, r, 0.3f});
}

} // namespace
