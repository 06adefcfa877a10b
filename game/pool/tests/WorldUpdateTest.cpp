/*
 * Runs whole frames of the world on scripted input and a test clock, and checks their effects
 * through the recorder's log, whose order shows the order of the steps. A frame first loads a due
 * room, then either steps the running shot or drains the network queue, then handles keys, and
 * ends with messages, music and a sleep. The helper frame() starts each frame with an empty log,
 * so an expected list covers one frame. The last two tests call startGame directly and check its
 * steps and its early stop.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Clock.h"
#include "game/pool/Game.h"
#include "game/pool/Player.h"
#include "game/pool/World.h"
#include "game/pool/tests/FakePeer.h"
#include "game/pool/tests/WorldFrameFixture.h"

namespace Tk3D::Testing {
namespace {

// The network drain writes "drain" to the recorder's log and notes whether the goal arrow showed.
class WorldUpdateTest : public CWorldFrameFixture {
protected:
    void SetUp() override
    {
        CWorldFrameFixture::SetUp();
        world().goalArrow = makeJ<JGroup>();
        // The drain reads the arrow's visibility at the moment it runs. That is how a test can
        // tell whether the aids are hidden before or after the network step, which the log alone
        // would not show.
        world().networkDrain = [this] {
            recorder.log.push_back("drain");
            arrowShownAtDrain = world().goalArrow->isVisible();
        };
    }

    bool arrowShownAtDrain = false;
};

TEST_F(WorldUpdateTest, TheRoomLoadsAtItsFrameAndOnlyOnce)
{
    world().state = kStateStartMenus;
    world().pendingRoomLoad = 10;
    // The frame raises the count before comparing it: from 8 the first call is frame 9 and still
    // waits, and the second is frame 10 and loads. The request then becomes -1, so frame 11 does
    // not load again.
    frameClock().frameCount = 8;
    frame();
    EXPECT_EQ(world().pendingRoomLoad, 10) << "frame 9";
    EXPECT_EQ(recorder.log.front(), "drain");

    frame();
    EXPECT_EQ(world().pendingRoomLoad, -1) << "frame 10";
    EXPECT_EQ(recorder.log,
              (std::vector<std::string>{"load room", "show cursor", "drain", "update messages", "update music"}));
    frame();
    EXPECT_EQ(recorder.log.front(), "drain");
}

TEST_F(WorldUpdateTest, ARunningShotStepsInStateFourElseTheNetworkQueueIsDrained)
{
    struct Case {
        const char* what;
        int32_t state;
        bool game;
        bool drained;
        int32_t stepped; // the shot step's accumulated milliseconds
    };
    const Case cases[] = {
        {"a shot runs", kStateShotRunning, true, false, 16},
        {"state 4 without a game", kStateShotRunning, false, true, 0},
        {"aiming", kStateAiming, true, true, 0},
        {"start menus", kStateStartMenus, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The game is dropped for every case, since the one started by the case before would still
        // be current and spoil the case without a game.
        setCurrentGame(nullptr);
        if (c.game)
            startGame("9ball");
        // The accumulator is global. It is cleared before the frame so that 16 can come only from
        // this one, and again afterwards so that no milliseconds leak into other tests.
        stepAccumulator = 0;
        world().state = c.state;
        frame(16);
        // The drain has to be the first entry, not merely present; the test for an empty log comes
        // first because front() needs an entry.
        const bool drained = !recorder.log.empty() && recorder.log.front() == "drain";
        EXPECT_EQ(drained, c.drained);
        EXPECT_EQ(stepAccumulator, c.stepped);
        stepAccumulator = 0;
    }
}

TEST_F(WorldUpdateTest, TheAimingAidsAreHiddenAfterTheDrainAndTheFrameEndsWithCommentaryMusicAndPacing)
{
    world().goalArrow2 = makeJ<JGroup>();
    world().ballMover = makeJ<JGroup>();
    world().state = kStateStartMenus;
    frame(16);
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"drain", "update messages", "update music"}));
    EXPECT_FALSE(world().goalArrow->isVisible());
    EXPECT_FALSE(world().goalArrow2->isVisible());
    EXPECT_FALSE(world().ballMover->isVisible());
    // A frame of 16 ms sleeps once, for 20 ms. The 2 ms frame below first sleeps another 8 ms,
    // which brings it to 10.
    EXPECT_EQ(clock.sleeps, (std::vector<uint32_t>{20}));

    // The frame before hid the arrow, so it is shown again; the drain must still see it visible
    // although the frame ends with it hidden.
    world().goalArrow->setVisible(true);
    frame(2);
    EXPECT_TRUE(arrowShownAtDrain) << "the aids are hidden after the network step";
    EXPECT_EQ(clock.sleeps, (std::vector<uint32_t>{8, 20}));
}

TEST_F(WorldUpdateTest, EscapeOpensTheMenuAndF1TheHelpBeforeTheCommentary)
{
    struct Case {
        const char* what;
        std::vector<uint32_t> presses;
        const char* page;
    };
    // With both keys in one frame the later press decides, and only its page is opened.
    const Case cases[] = {
        {"Escape", {kCodeEscape}, "page page_ingame_menu"},
        {"F1", {kCodeF1}, "page page_ingame_help"},
        {"Escape, then F1", {kCodeEscape, kCodeF1}, "page page_ingame_help"},
        {"F1, then Escape", {kCodeF1, kCodeEscape}, "page page_ingame_menu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world().state = kStateAiming;
        // The case before left the world paused, so this is reset for the check below to mean
        // something.
        world().paused = false;
        for (uint32_t code : c.presses)
            source.press(keyboard, code);
        frame();
        EXPECT_TRUE(world().paused);
        EXPECT_EQ(recorder.log, (std::vector<std::string>{"drain", c.page, "update messages", "update music"}));
        // The keys are released and a frame is run, so that the next case's presses are new ones.
        for (uint32_t code : c.presses)
            source.release(keyboard, code);
        frame();
    }
}

TEST_F(WorldUpdateTest, HoldsPressesAndTheMouseReachTheWorld)
{
    world().state = kStateAiming;
    world().invertY = true;
    world().sensitivity = 1.0f;
    world().shot.yaw = 0.75f;
    world().cameraMode = 1; // the top view: aiming does not take the shot's yaw from the camera
    // Two hold keys are down at once and a single action is reported, S. It stays S when B is
    // released.
    source.press(keyboard, kCodeHoldS);
    source.press(keyboard, kCodeHoldB);
    source.press(keyboard, kCodeT);
    source.press(keyboard, kCodeX);
    source.move(mouse, 1, 3);
    frame();
    EXPECT_EQ(heldInput().heldAction, kCodeHoldS);
    // At sensitivity 1 a mouse count is worth 4: 1 gives 4, and 3 gives 12, negated because
    // invertY is set.
    EXPECT_FLOAT_EQ(heldInput().mouseDeltaX, 4.0f);
    EXPECT_FLOAT_EQ(heldInput().mouseDeltaY, -12.0f);
    EXPECT_TRUE(world().aimTraces);
    EXPECT_EQ(world().cameraMode, 1);

    source.release(keyboard, kCodeHoldB);
    source.press(keyboard, kCodeA);
    // A peer makes this a session, in which T must leave the traces as the first press set them.
    world().peer = std::make_shared<CFakePeer>();
    source.press(keyboard, kCodeT); // ignored during a session
    frame();
    EXPECT_EQ(heldInput().heldAction, kCodeHoldS);
    EXPECT_EQ(heldInput().previousHeldAction, kCodeHoldS);
    // Mouse movement counts for one frame only; without a new move it is back to 0, while the held
    // key stays and also appears as the previous action.
    EXPECT_FLOAT_EQ(heldInput().mouseDeltaY, 0.0f);
    EXPECT_TRUE(world().aimTraces);
    EXPECT_EQ(world().cameraMode, 0);
    // A leaves the top view, and the camera takes over the shot's yaw of 0.75.
    EXPECT_FLOAT_EQ(world().cameraYaw, 0.75f);

    source.release(keyboard, kCodeHoldS);
    frame();
    EXPECT_EQ(heldInput().heldAction, 0u);
}

TEST_F(WorldUpdateTest, ShiftSwitchesBetweenAimingAndPickingTargets)
{
    struct Case {
        int32_t state;
        bool captured;
        bool shift;
        int32_t after;
    };
    // Entering the picking state needs both the capture and Shift; with neither, the world returns
    // to aiming. The change is visible after a single frame.
    const Case cases[] = {
        {kStateAiming, true, true, kStatePickingTargets},
        {kStateAiming, false, true, kStateAiming},
        {kStateAiming, true, false, kStateAiming},
        {kStatePickingTargets, false, false, kStateAiming},
        {kStatePickingTargets, true, true, kStatePickingTargets},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("state " + std::to_string(c.state) + " captured " + std::to_string(c.captured) + " shift " +
                     std::to_string(c.shift));
        world().state = c.state;
        source.setCaptured(c.captured);
        source.setShiftDown(c.shift);
        frame();
        EXPECT_EQ(world().state, c.after);
    }
}

TEST_F(WorldUpdateTest, ACaptureRebindsTheSelectedRowAndEndsTheCapture)
{
    constexpr uint32_t kScanD = 0x20;
    world().state = kStateStartMenus;
    world().keyTableRow = 6;
    // Outside the action map the source delivers plain button events, which a capture needs in
    // order to read any key.
    source.setActionMapMode(false);
    source.button(keyboard, kScanD, true);
    // The release is queued as well. The capture must use up both events, as the empty queue at
    // the end shows, so that none is left over for later input.
    source.button(keyboard, kScanD, false);
    frame();
    EXPECT_EQ(world().keyTableRow, -1);
    EXPECT_EQ(bindings.actions[6].device, kFrameKeyboardGuid);
    EXPECT_EQ(bindings.deviceOf[6], keyboard);
    EXPECT_EQ(source.pending(keyboard), 0u);
}

TEST_F(WorldUpdateTest, ASearchDoneInItsFirstSliceStartsTheCueAnimationInTheSameFrame)
{
    // The first pass ends in the cue animation with the cue drawn back, so state, search,
    // pull-back and reading count are all set up again for the second.
    for (bool queued : {false, true}) {
        SCOPED_TRACE(queued ? "a commentary line queued" : "no commentary queued");
        recorder.commentaryQueued = queued;
        world().state = kStateAIThinking;
        world().think(true);
        world().aiPullBack = 0;
        clock.readings = 0;
        frame(); // without a game the search's first step completes it
        EXPECT_EQ(world().state, kStateAICue);
        EXPECT_TRUE(world().searchDone);
        EXPECT_FLOAT_EQ(world().aiPullBack, 0.25f);
        // A search that finishes in its first step does not look at the clock again to see whether
        // its time slice is used up.
        EXPECT_EQ(clock.readings, 1) << "one step, the slice's start read only";
        // The message has an empty argument, hence the blank at the end of the entry. It is given
        // only when no commentary line is already waiting.
        const bool thinking = std::find(recorder.log.begin(), recorder.log.end(), "message thinking ") !=
                              recorder.log.end();
        EXPECT_EQ(thinking, !queued);
    }
}

TEST_F(WorldUpdateTest, StartGameRunsItsStepsInOrder)
{
    useTestTable();
    // Only the address of this game is used later. Once startGame has replaced it, the object
    // itself may be gone.
    CRecordingGame& previous = startGame("9ball");
    const JPtr<JGame> next = makeJ<CRecordingGame>("billiard", recorder);
    world().pendingGame = next;
    // Any index other than 0 will do; it shows that startGame goes back to the first player.
    JPlayer::setCurrentIndex(3);
    recorder.log.clear();

    world().startGame();
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"hide cursor", "page page_ingame", "release stats table",
                                                      "stats page billiard"}));
    EXPECT_EQ(getCurrentGame(), next.get());
    EXPECT_NE(getCurrentGame(), &previous);
    EXPECT_EQ(JPlayer::getCurrentIndex(), 0);
    EXPECT_NE(world().newtonWorld, nullptr);
    EXPECT_FALSE(JIDClass<JBallClass>::registry().empty()) << "the new game racked its balls";
    EXPECT_EQ(world().state, kStateNotInitialised) << "the caller sets the state";
}

TEST_F(WorldUpdateTest, StartGameWithoutAPendingGameStopsAfterItsFirstStep)
{
    CRecordingGame& current = startGame("9ball");
    // The count is taken before the call, so that the check at the end shows that the current
    // game's ball classes were not released.
    const size_t classes = JIDClass<JBallClass>::registry().size();
    recorder.log.clear();
    try {
        world().startGame();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid game type");
    }
    // The cursor and page steps come before the check for a pending game, so they have already
    // happened when the error is thrown; the steps that release or replace the old game have not.
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"hide cursor", "page page_ingame"}));
    EXPECT_EQ(getCurrentGame(), &current);
    EXPECT_EQ(JIDClass<JBallClass>::registry().size(), classes);
}

} // namespace
} // namespace Tk3D::Testing
