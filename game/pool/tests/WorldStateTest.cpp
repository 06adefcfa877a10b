// The world's states: the actions of a new turn for local, computer and remote players, the camera
// turned toward a single target ball, the sync message, the cue, the cue tip spot, the "savegame"
// button and the input capture of each state, and pausing.
#include <algorithm>
#include <cmath>

#include "game/pool/Player.h"
#include "game/pool/tests/FakePeer.h"
#include "game/pool/tests/PoolFixture.h"

namespace Tk3D::Testing {
namespace {

// Half a degree in radians, about 0.0087: the tolerance for the camera's yaw.
constexpr float kHalfDegree = 0.5f * 3.14159265f / 180.0f;

// Starts each test with a nine-ball game on the test table, the cue ball at z = -0.5, class 1 as
// the only target and the local player in turn. The players' places in the list matter: 0 is
// local, 1 the computer and 2 remote.
class WorldStateTest : public CPoolFixture {
protected:
    void SetUp() override
    {
        CPoolFixture::SetUp();
        game = &startGame("9ball");
        useTestTable();
        cueBall = &placeBall(0, 0, -0.5f);
        game->cueBalls = {JPtr<JBall>(cueBall)};
        game->targetClasses = {findBallClass(1)};
        JPlayer::getPlayers() = {makeJ<JLocalPlayer>("Anna"), makeJ<JAIPlayer>("Robo"),
                                 makeJ<JRemotePlayer>("Bert", 9)};
        JPlayer::setCurrentIndex(0);
    }

    // The world in `from` (set directly, as if it had got there), the recorder cleared.
    void enter(int32_t from)
    {
        // Writing the field skips the actions of setState, and clearing the recorder leaves only
        // what the test itself causes.
        world().state = from;
        recorder.clear();
    }
    bool logged(const std::string& line) const
    {
        return std::find(recorder.log.begin(), recorder.log.end(), line) != recorder.log.end();
    }

    JGame* game = nullptr;
    JBall* cueBall = nullptr;
};

// Each case asks for kStateAiming, and the player in turn decides which state the world really
// ends in.
TEST_F(WorldStateTest, TurnStartsByPlayerInTurn)
{
    struct CCase {
        int player;
        int32_t from;
        int32_t result;
        bool sync;
    };
    // The sync message is expected from every starting state here except kStateWaiting, for the
    // local and the remote player alike.
    const CCase cases[] = {
        {0, kStateStartMenus, kStateAiming, true},      {0, kStateShotRunning, kStateAiming, true},
        {0, kStateWaiting, kStateAiming, false},        {1, kStateShotRunning, kStateAIThinking, true},
        {2, kStateShotRunning, kStateRemoteTurn, true}, {2, kStateWaiting, kStateRemoteTurn, false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.player) + " from " + std::to_string(c.from));
        JPlayer::setCurrentIndex(c.player);
        enter(c.from);
        // Set beforehand so that the computer's turn can be seen to reset it.
        world().searchDone = true;
        world().setState(kStateAiming);
        EXPECT_EQ(world().state, c.result);
        EXPECT_EQ(logged("send sync 0"), c.sync);
        EXPECT_TRUE(logged("sound Turn_Start"));
        EXPECT_EQ(recorder.sounds.back().volume, 1.5f);
        EXPECT_EQ(world().shot.cueBall.get(), cueBall) << "the striking peer resets the shot";
        const bool thinking = c.result == kStateAIThinking;
        EXPECT_EQ(logged("message thinking Robo"), thinking);
        EXPECT_EQ(world().thinkingPlayer.get() == JPlayer::getPlayers()[1].get(), thinking);
        if (thinking) {
            EXPECT_FALSE(world().searchDone) << "the search started over";
            EXPECT_EQ(world().search.step, JWorld::CSearchProgress::kStart);
        }
        // Cleared so that the next case can't pass or fail on the player left by this one.
        world().thinkingPlayer = nullptr;
    }
}

TEST_F(WorldStateTest, SameStateOrBackFromPickingStartsNoTurn)
{
    enter(kStateAiming);
    world().setState(kStateAiming);
    EXPECT_TRUE(recorder.log.empty());

    enter(kStatePickingTargets);
    const float yaw = world().cameraYaw = 0.25f;
    // Straight ahead of the cue ball, at yaw 0. If a turn started here, the camera would leave
    // 0.25 for this single target.
    placeBall(1, 0, 0.5f);
    world().setState(kStateAiming);
    EXPECT_EQ(world().state, kStateAiming);
    EXPECT_TRUE(recorder.log.empty()) << "no sound, no search, no sync";
    EXPECT_EQ(world().cameraYaw, yaw);
}

TEST_F(WorldStateTest, LocalTurnTurnsCameraTowardSingleTargetBall)
{
    world().cameraMode = 2;
    placeBall(1, 0.3f, 0.1f);
    enter(kStateShotRunning);
    world().cameraYaw = 2.0f;
    world().setState(kStateAiming);
    // From the cue ball at (0, -0.5) to the ball at (0.3, 0.1) is 0.3 in x and 0.6 in z, a yaw of
    // about 0.464 or 26.6 degrees. Yaw is measured from the z axis, hence x as the first argument.
    EXPECT_NEAR(world().cameraYaw, std::atan2(0.3f, 0.6f), kHalfDegree);
    EXPECT_EQ(world().cameraMode, 0) << "free look ends when a turn starts";
    ASSERT_EQ(turnStartBalls().size(), 1u);

    // Two target balls in play: the camera stays.
    game->targetClasses.insert(findBallClass(2));
    // A second target class alone is not enough; its ball must also be on the table for the choice
    // to be open.
    placeBall(2, -0.3f, 0.1f);
    enter(kStateShotRunning);
    world().cameraYaw = 2.0f;
    world().setState(kStateAiming);
    EXPECT_EQ(world().cameraYaw, 2.0f);
}

TEST_F(WorldStateTest, TurnWithoutCueBallKeepsYaw)
{
    placeBall(1, 0.3f, 0.1f);
    // A received hit record can leave the shot without a cue ball; this peer does not reset it.
    world().striker = false;
    world().shot.cueBall = nullptr;
    enter(kStateShotRunning);
    world().cameraYaw = 2.0f;
    world().setState(kStateAiming);
    EXPECT_EQ(world().state, kStateAiming);
    EXPECT_EQ(world().cameraYaw, 2.0f);
}

TEST_F(WorldStateTest, CueCueTipSaveButtonAndInputByState)
{
    for (int32_t s = kStateStartMenus; s <= kStateNotInitialised; ++s) {
        SCOPED_TRACE(s);
        // The starting state has to differ from s, because setting the current state again does
        // nothing. Aiming is therefore entered from a running shot and all the others from aiming.
        enter(s == kStateAiming ? kStateShotRunning : kStateAiming);
        // Given anew for each state, so that a missing spot comes from the state and not from a
        // missing ball.
        world().shot.cueBall = cueBall;
        world().setState(s); // every state entered directly, as the frame update and network code do
        world().setCueTipTexture();
        EXPECT_EQ(logged("hide cue"), s == 1 || s == 3 || s == 5 || s == 6 || s == 7 || s == 8 || s == 9);
        EXPECT_EQ(logged("clear messages"), s == kStateShotRunning);
        const bool spot = s == 2 || s == 3 || s == 7 || s == 8;
        EXPECT_EQ(recorder.cueTipBalls.count(cueBall) == 1, spot);
        // The size check also rules out a spot left on another ball.
        EXPECT_EQ(recorder.cueTipBalls.size(), spot ? 1u : 0u);
        EXPECT_EQ(recorder.saveGameEnabled, s == kStateAiming);
        EXPECT_EQ(recorder.inputCaptured, s != 1 && s != 3);
    }
    // The loop has shown that aiming enables the button, so the peer is the only reason for it to
    // be off here.
    world().peer = std::make_shared<CFakePeer>();
    enter(kStateShotRunning);
    world().setState(kStateAiming);
    EXPECT_FALSE(recorder.saveGameEnabled) << "no saving in a network match";
}

TEST_F(WorldStateTest, ShotStartResetsShotMarks)
{
    // A value other than zero, so that the reset by the shot's start shows.
    cueBall->side = 1;
    enter(kStateAiming);
    world().setState(kStateShotRunning);
    EXPECT_EQ(cueBall->side, 0);
    EXPECT_FALSE(logged("hide cue"));
}

TEST_F(WorldStateTest, PausingShowsPagesAndReleasesInput)
{
    // Entered through setState rather than set directly, since it is the change to aiming that
    // captures the input.
    enter(kStateShotRunning);
    world().setState(kStateAiming);
    ASSERT_TRUE(recorder.inputCaptured);
    recorder.clear();
    world().setPaused(1);
    EXPECT_TRUE(world().paused);
    EXPECT_FALSE(recorder.inputCaptured);
    // If this call did anything, the help page would appear twice in the log compared at the end.
    world().setPaused(2); // already paused: no change
    world().setPaused(0);
    EXPECT_FALSE(world().paused);
    EXPECT_TRUE(recorder.inputCaptured);
    world().setPaused(2);
    // The whole log is compared, so it also proves the order: 1 opens the menu page, 0 returns to
    // the game page and 2 opens the help page.
    EXPECT_EQ(recorder.log,
              (std::vector<std::string>{"page page_ingame_menu", "page page_ingame", "page page_ingame_help"}));
}

TEST_F(WorldStateTest, SetCueBallMovesCameraTargetWhileAiming)
{
    JBall& other = placeBall(1, 0.3f, 0.1f);
    world().balls = {JPtr<JBall>(cueBall), JPtr<JBall>(&other)};
    enter(kStateShotRunning);
    world().setState(kStateAiming);
    world().setCueBall(&other);
    EXPECT_EQ(world().shot.cueBall.get(), &other);
    EXPECT_NEAR(world().cameraTarget.x, 0.3f, 1e-6f);
    EXPECT_EQ(recorder.cueTipBalls, (std::set<const JBall*>{&other}));
    // Zeroed by hand so that a repeated move would show up as x = 0.3.
    world().cameraTarget = {};
    world().setCueBall(&other); // the same ball: nothing moves
    EXPECT_EQ(world().cameraTarget.x, 0.0f);
    // Without a cue ball no ball may keep the tip spot.
    world().setCueBall(nullptr);
    EXPECT_TRUE(recorder.cueTipBalls.empty());
}

TEST_F(WorldStateTest, NewWorldWaitsForInitialisation)
{
    // SetUp has already started a game and laid the table, so neither of these moves the world out
    // of its first state.
    EXPECT_EQ(world().state, kStateNotInitialised);
    EXPECT_EQ(&JWorld::instance(), &world());
    // The world's address must be a multiple of 16.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&world()) % 16, 0u);
    EXPECT_EQ(world().pendingRoomLoad, -1);
    EXPECT_EQ(world().localPlayerId, -1);
    EXPECT_TRUE(world().striker);
}

} // namespace
} // namespace Tk3D::Testing
