// The game object: racking from the script, the state block and its refusals, the routing of ball
// events in real play, on the other peer and in trial shots, the offered actions, the end of a
// shot, the turn with its score table, and clearing a match.
#include <gtest/gtest.h>

#include "game/pool/Game.h"
#include "game/pool/Player.h"
#include "game/pool/StateError.h"
#include "game/pool/tests/PoolFixture.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

class Game : public CPoolFixture {
protected:
    // Players "Anna", "Bert", "Cleo" (the number asked for).
    void addPlayers(int count)
    {
        // The count must not exceed three, the length of this array. The players go into the
        // shared player list, and the current index is left as it was.
        const char* names[] = {"Anna", "Bert", "Cleo"};
        for (int i = 0; i < count; ++i)
            JPlayer::getPlayers().push_back(makeJ<JLocalPlayer>(names[i]));
    }
    // The state block as bytes. Tests compare two of these to show that a call changed nothing the
    // block covers: the current player and the three target sets.
    std::vector<uint8_t> saved(const JGame& game)
    {
        CByteWriter out;
        game.save(out);
        return out.take();
    }
};

// A state block of 32-bit words.
std::vector<uint8_t> stateBlockOf(std::initializer_list<int32_t> words)
{
    CByteWriter out;
    for (int32_t w : words)
        out.i32(w);
    return out.take();
}

// Lists ids in the set's own order. A null class becomes -1, the same number that stands for it in
// a state block.
std::vector<int32_t> idsOf(const JGame::ClassSet& set)
{
    std::vector<int32_t> ids;
    for (const auto& c : set)
        ids.push_back(c ? c->getId() : -1);
    return ids;
}

} // namespace

TEST_F(Game, NewRackBuildsTheTypesBallSet)
{
    // Leftovers of an earlier match, set before racking so that the checks below prove they are
    // reset and were not merely empty from the start.
    world().specialActions = {"push_out"};
    world().ballInHandMode = 2;
    CRecordingGame& game = startGame("9ball");
    EXPECT_EQ(game.getName(), "9ball");
    EXPECT_EQ(game.tableName, "stol_pool");
    EXPECT_EQ(game.maxPlayers, 8);
    EXPECT_EQ(game.minPlayers, 1);
    EXPECT_FLOAT_EQ(world().ballMass, 0.17f);
    EXPECT_FLOAT_EQ(world().ballRadius, 0.028575f);
    EXPECT_FLOAT_EQ(world().cueLength, 1.45f);
    EXPECT_FLOAT_EQ(world().cueMass, 0.5f);
    EXPECT_EQ(JIDClass<JBallClass>::registry().size(), 10u);
    EXPECT_EQ(findBallClass(3)->getTextureName(), "ball_3.tga");
    EXPECT_TRUE(world().newRackFlag);
    EXPECT_TRUE(world().specialActions.empty());
    EXPECT_EQ(world().ballInHandMode, 0);
    EXPECT_EQ(game.goodShotValue, 99999);
    EXPECT_FALSE(world().cushionLinesReady);
}

TEST_F(Game, AScriptWithOnlyATableChangesNoBallValues)
{
    data().addFile("plain.txt", "scripts", std::string("Table \"t\""));
    world().setBallShape(1.0f, 2.0f);
    world().cueMass = 7;
    // Built directly instead of through startGame, so the test can look between the two steps: the
    // constructor has already read the player limits, while the balls wait for newRack.
    JGame game("plain");
    EXPECT_EQ(game.minPlayers, 2);
    EXPECT_EQ(game.maxPlayers, 99999);
    // A value other than the default, so that the 99999 expected after racking shows that newRack
    // sets it again.
    game.goodShotValue = 1;
    game.newRack();
    EXPECT_TRUE(JIDClass<JBallClass>::registry().empty());
    // Without a Balls section or a cue section the mass, radius and cue mass set above survive
    // racking. They are not replaced by zeros or defaults.
    EXPECT_FLOAT_EQ(world().ballMass, 1.0f);
    EXPECT_FLOAT_EQ(world().ballRadius, 2.0f);
    EXPECT_FLOAT_EQ(world().cueMass, 7.0f);
    EXPECT_EQ(game.goodShotValue, 99999);
}

TEST_F(Game, AMissingScriptIsTheResourceError)
{
    try {
        // The script is opened in the constructor, so a game of an unknown type fails before any
        // object exists. FAIL is reached if nothing is thrown.
        JGame game("snooker");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Can not open resource file \"scripts/snooker.txt\"");
    }
}

TEST_F(Game, StateSavesAndLoadsBack)
{
    addPlayers(3);
    useTestTable();
    CRecordingGame& game = startGame("9ball");
    JPlayer::setCurrentIndex(2);
    // The null class is a legal member of this set and has to survive the round trip. Among the
    // cue balls an empty entry is refused.
    game.targetClasses = {findBallClass(4), nullptr};
    game.cueBalls = {findBall(0)};
    game.targetPockets = {findPocket(5), findPocket(0)};
    const std::vector<uint8_t> block = saved(game);
    // The layout is the current player's index, then for target classes, cue balls and target
    // pockets a count followed by the ids, in 32-bit words. Here that is 4 + (4 + 8) + (4 + 4) +
    // (4 + 8) = 36 bytes.
    EXPECT_EQ(block.size(), 4u + 4 + 8 + 4 + 4 + 4 + 8);

    // Everything the block holds is wiped first, so the values checked after loading can come only
    // from the block.
    game.targetClasses.clear();
    game.cueBalls.clear();
    game.targetPockets.clear();
    JPlayer::setCurrentIndex(0);
    CByteReader in(block);
    game.load(in);
    EXPECT_TRUE(in.atEnd());
    EXPECT_EQ(JPlayer::getCurrentIndex(), 2);
    EXPECT_EQ(idsOf(game.targetClasses), (std::vector<int32_t>{-1, 4}));
    ASSERT_EQ(game.cueBalls.size(), 1u);
    EXPECT_EQ((*game.cueBalls.begin())->getId(), 0);
    EXPECT_EQ(game.targetPockets.size(), 2u);
    // Saving again must give identical bytes, which also covers the ids of the two pockets,
    // checked above by number alone.
    EXPECT_EQ(saved(game), block);
}

TEST_F(Game, EmptySetsAreSixteenBytes)
{
    addPlayers(1);
    CRecordingGame& game = startGame("billiard");
    // Player index 0 and three zero counts make four words. A fresh rack therefore starts with all
    // three sets empty.
    EXPECT_EQ(saved(game), std::vector<uint8_t>(16, 0));
}

TEST_F(Game, BadStateBlocksAreRefusedAndChangeNothing)
{
    addPlayers(2);
    useTestTable();
    CRecordingGame& game = startGame("9ball");
    game.targetClasses = {findBallClass(1)};
    game.cueBalls = {findBall(0)};
    // Index 1 appears in none of the blocks below, so a load that applied the player before
    // refusing the rest would show.
    JPlayer::setCurrentIndex(1);
    const std::vector<uint8_t> before = saved(game);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    // Offsets can be followed word by word. In "truncated pockets" the player, the empty class
    // set, one cue ball and the pocket count take five words, so the ids start at byte 20, where 4
    // bytes remain for two ids that need 8. A count is compared with the remaining bytes before
    // its ids are read, which also stops the huge count at byte 8.
    const Case cases[] = {
        {"empty", {}, "at byte 0"},
        {"player past the list", stateBlockOf({2, 0, 0, 0}), "player index 2 at byte 0 is outside the 2 players"},
        {"negative player", stateBlockOf({-1, 0, 0, 0}), "player index -1"},
        {"count past the end", stateBlockOf({0, 3, 1, 2}),
         "target classes count 3 exceeds the remaining bytes (8 bytes left"},
        {"negative count", stateBlockOf({0, -1}), "count of target classes is negative"},
        {"unknown class", stateBlockOf({0, 1, 42, 0, 0}), "unknown id 42 among the target classes at byte 8"},
        {"cue ball -1", stateBlockOf({0, 0, 1, -1, 0}), "an empty entry among the cue balls at byte 12"},
        {"unknown cue ball", stateBlockOf({0, 0, 1, 10, 0}), "unknown id 10 among the cue balls"},
        {"unknown pocket", stateBlockOf({0, 0, 1, 0, 1, 6}), "unknown id 6 among the target pockets"},
        {"truncated pockets", stateBlockOf({0, 0, 1, 0, 2, 0}),
         "target pockets count 2 exceeds the remaining bytes (4 bytes left, at least 4 bytes each) at byte 20"},
        {"huge count", stateBlockOf({0, 0x7FFFFFFF}), "at byte 8"},
    };
    for (const Case& c : cases) {
        CByteReader in(c.bytes);
        try {
            game.load(in);
            ADD_FAILURE() << c.name << ": loaded";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
        // A refusal puts the reader back at the start of the block, although the error was found
        // further in.
        EXPECT_EQ(in.position(), 0u) << c.name;
        EXPECT_EQ(saved(game), before) << c.name;
        EXPECT_EQ(JPlayer::getCurrentIndex(), 1) << c.name;
        // Checked against the same match planned: the same refusal.
        CByteReader check(c.bytes);
        try {
            // The check works on a plan describing the live match and must give the same message
            // as load, so the two paths have to be kept in step.
            game.checkState(check, plannedLiveMatch());
            ADD_FAILURE() << c.name << ": passed the check";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

TEST_F(Game, APlannedMatchIsCheckedByItsOwnIdsAndPlayers)
{
    addPlayers(2);
    useTestTable();
    CRecordingGame& game = startGame("9ball");
    const std::vector<uint8_t> before = saved(game);
    // The match a restore will build: three players, classes and balls 20 to 22, pockets 7 and 8;
    // none of them is in the registries, and the live ids are not in the plan.
    JGame::CStateMatch plan;
    // The plan allows three players while two are live, so player index 2 is valid here although
    // load would refuse it.
    plan.players = 3;
    plan.planned = true;
    plan.classIds = {20, 21, 22};
    plan.ballIds = {20, 21, 22};
    plan.pocketIds = {7, 8};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* refusal; // null: passes
    };
    // The first block reads as player 2, two classes (20 and the null one), one cue ball (22) and
    // two pockets (7 and 8). The live cases use ids that exist in the registries but not in the
    // plan, which proves that the check looks ids up in the plan.
    const Case cases[] = {
        {"planned ids", stateBlockOf({2, 2, 20, -1, 1, 22, 2, 7, 8}), nullptr},
        {"live class", stateBlockOf({0, 1, 1, 1, 20, 0}), "unknown id 1 among the target classes"},
        {"live cue ball", stateBlockOf({0, 0, 1, 0, 0}), "unknown id 0 among the cue balls"},
        {"live pocket", stateBlockOf({0, 0, 1, 21, 1, 0}), "unknown id 0 among the target pockets"},
        {"player of the plan's list only", stateBlockOf({2, 0, 1, 20, 0}), nullptr},
        {"player past the plan's list", stateBlockOf({3, 0, 1, 20, 0}),
         "player index 3 at byte 0 is outside the 3 players"},
    };
    for (const Case& c : cases) {
        CByteReader in(c.bytes);
        try {
            game.checkState(in, plan);
            EXPECT_EQ(c.refusal, nullptr) << c.name << ": passed";
            // A block that passes must be consumed to its last byte.
            EXPECT_TRUE(in.atEnd()) << c.name;
        } catch (const std::runtime_error& e) {
            // Has to end the test on an unexpected refusal, because the search on the next line
            // must not be given a null string.
            ASSERT_NE(c.refusal, nullptr) << c.name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << c.name << ": " << e.what();
        }
        EXPECT_EQ(saved(game), before) << c.name << ": a check applies nothing";
        EXPECT_EQ(JPlayer::getPlayers().size(), 2u);
    }
    // Only a planned match is checked.
    CByteReader live(before);
    // Asking for a check against the live match is a caller's mistake, so it raises a logic_error,
    // distinct from the runtime_error of a bad block.
    EXPECT_THROW(game.checkState(live, JGame::CStateMatch::live()), std::logic_error);
}

TEST_F(Game, PocketedAndOffTableBallsInRealPlay)
{
    useTestTable();
    CRecordingGame& game = startGame("9ball");
    JBall& three = placeBall(3, 0.1f, 0.2f);
    JBall& four = placeBall(4, -0.1f, 0.2f);
    shotNumber = 5;
    // Drops whatever starting the game and placing the balls logged, so the log below holds just
    // the two events.
    recorder.clear();
    game.ballPocketed(three, findPocket(2));
    game.ballOffTable(four);
    // Both events go in the same order: sound, message to the other peer, then the rule. A ball
    // off the table is sent as a pocket message with pocket -1.
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"sound Ball_Pit", "send pocket 3 2", "rule pocketed 3 2",
                                                      "sound Ball_Out", "send pocket 4 -1", "rule off table 4"}));
    EXPECT_FLOAT_EQ(recorder.sounds[0].volume, 1.5f);
    EXPECT_NEAR(recorder.sounds[0].at.x, 0.1f, 1e-6f);
    // The stamp is the number of the shot in which it happened, and pocketing and leaving the
    // table have separate stamps. The pocket is remembered with the class, so it can still be
    // asked for once the ball has left play.
    EXPECT_EQ(findBallClass(3)->pocketedStamp, 5);
    EXPECT_EQ(findBallClass(3)->pocket.get(), findPocket(2).get());
    EXPECT_EQ(findBallClass(4)->offTableStamp, 5);
    EXPECT_FALSE(three.getNode());
    EXPECT_FALSE(four.getNode());
    EXPECT_TRUE(world().balls.empty());
    EXPECT_EQ(world().ballGroup->getNumChildren(), 0u);
}

TEST_F(Game, TheOtherPeerPlaysTheSoundAndLeavesTheRulesToTheMessage)
{
    useTestTable();
    CRecordingGame& game = startGame("9ball");
    JBall& three = placeBall(3, 0.1f, 0.2f);
    // This peer did not take the shot. It may play the sound and remove the ball, but it sends
    // nothing and calls no rule, and the stamp keeps its initial -1.
    world().striker = false;
    recorder.clear();
    game.ballPocketed(three, findPocket(0));
    game.reportTouch(*findBallClass(0), *findBallClass(3));
    game.reportRail(*findBallClass(3));
    EXPECT_EQ(recorder.log, std::vector<std::string>{"sound Ball_Pit"});
    EXPECT_EQ(findBallClass(3)->pocketedStamp, -1);
    EXPECT_FALSE(three.getNode()); // taken out of play all the same
}

TEST_F(Game, TrialShotsReachTheRulesAndNothingElse)
{
    useTestTable();
    CRecordingGame& game = startGame("9ball");
    JBall& three = placeBall(3, 0.1f, 0.2f);
    placeBall(0, 0, -0.5f);
    shotNumber = 7;
    // A nonzero serial marks a trial shot. It turns the routing round: the rules are called, while
    // sounds, messages and offered actions are suppressed.
    simulationSerial = 1;
    recorder.clear();
    game.reportTouch(*findBallClass(0), *findBallClass(3));
    game.reportRail(*findBallClass(3));
    game.ballPocketed(three, findPocket(1));
    game.offerAction("push_out");
    game.clearOfferedActions();
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"rule touch 0 3", "rule rail 3", "rule pocketed 3 1"}));
    // The stamp is written in a trial too, with the shot number 7 and not the trial's serial.
    EXPECT_EQ(findBallClass(3)->pocketedStamp, 7);
    // The scene keeps the ball; the trial marks it and takes it from the list.
    ASSERT_TRUE(three.getNode());
    // The ball counts as out of play while its removal serial equals the current trial's serial.
    // Its node stays in the group, so the group still has two children while the list has one
    // ball.
    EXPECT_EQ(three.removalSerial, 1);
    EXPECT_FALSE(isBallInPlay(three));
    EXPECT_EQ(world().balls.size(), 1u);
    EXPECT_EQ(world().ballGroup->getNumChildren(), 2u);
    // A new trial has a new serial: the ball is in play again.
    simulationSerial = 2;
    // Nothing is undone on the ball itself; its old mark 1 simply no longer matches serial 2.
    EXPECT_TRUE(isBallInPlay(three));
}

TEST_F(Game, OfferedActionsAndDoActionInRealPlay)
{
    CRecordingGame& game = startGame("9ball");
    // Gives the action a display text. The message logged by doAction carries this text, while the
    // offered list keeps the plain action names.
    recorder.texts["push_out"] = "Push out";
    game.offerAction("push_out");
    game.offerAction("pass");
    EXPECT_EQ(world().specialActions, (std::vector<std::string>{"push_out", "pass"}));
    game.clearOfferedActions();
    EXPECT_TRUE(world().specialActions.empty());
    game.doAction("push_out");
    EXPECT_EQ(recorder.log, std::vector<std::string>{"message do_action Push out"});
}

TEST_F(Game, EndShotAdvancesTheShotAndForgetsTouches)
{
    useTestTable();
    CRecordingGame& game = startGame("9ball");
    JBallClass& cue = *findBallClass(0);
    JBallClass& nine = *findBallClass(9); // no ball of it in play
    // Touches are recorded directly, without the report calls, so neither striker nor trial
    // routing is involved.
    game.onBallTouch(cue, *findBallClass(1));
    game.onBallTouch(nine, cue);
    shotNumber = 3;
    game.endShot();
    EXPECT_EQ(shotNumber, 4);
    EXPECT_TRUE(cue.touched.empty());
    // Clearing must go over the ball classes and not over the balls in play, or a class without a
    // ball would carry its touches into the next shot.
    EXPECT_TRUE(nine.touched.empty());
}

TEST_F(Game, TurnsWrapAndFillTheScoreTable)
{
    addPlayers(3);
    CRecordingGame& game = startGame("9ball");
    struct Case {
        const char* name;
        int from;
        bool next;
        int to;
    };
    // With three players the index wraps at both ends: 2 goes on to 0, and 0 goes back to 2.
    const Case cases[] = {{"next", 0, true, 1},
                          {"next wraps", 2, true, 0},
                          {"previous", 2, false, 1},
                          {"previous wraps", 0, false, 2}};
    for (const Case& c : cases) {
        JPlayer::setCurrentIndex(c.from);
        c.next ? game.nextPlayer() : game.previousPlayer();
        EXPECT_EQ(JPlayer::getCurrentIndex(), c.to) << c.name;
    }

    recorder.hasScoreTable = true;
    recorder.clear();
    game.setCurrentPlayer(2);
    // Row 0 shows the new current player and row 1 the one after, here index 2 (Cleo) and,
    // wrapped, index 0 (Anna). The selection is dropped after each row is filled and set to row 1
    // at the end.
    EXPECT_EQ(recorder.log,
              (std::vector<std::string>{"cell 0 0 Cleo", "select -1", "cell 1 0 Anna", "select -1", "select 1"}));
    EXPECT_THROW(game.setCurrentPlayer(3), std::out_of_range);
    EXPECT_THROW(game.setCurrentPlayer(-1), std::out_of_range);
    // The refused indices 3 and -1 left the turn where it was.
    EXPECT_EQ(JPlayer::getCurrentIndex(), 2);
    EXPECT_THROW(game.fillScoreRow(5, recorder, 0), std::out_of_range);

    // In a trial shot the turn stays and the table is not touched.
    simulationSerial = 4;
    recorder.clear();
    game.nextPlayer();
    // Index 9 would be out of range in real play. It does not throw here, so the trial test has to
    // come before the range check.
    game.setCurrentPlayer(9);
    EXPECT_EQ(JPlayer::getCurrentIndex(), 2);
    EXPECT_TRUE(recorder.log.empty());
}

TEST_F(Game, OnePlayerFillsBothRowsAndNoPlayersIsAnError)
{
    addPlayers(1);
    CRecordingGame& game = startGame("9ball");
    recorder.hasScoreTable = true;
    // With one player the next index wraps to 0 again, so the current and the following player are
    // the same and both rows show Anna.
    game.nextPlayer();
    EXPECT_EQ(recorder.cells[std::make_pair(0, 0)], "Anna");
    EXPECT_EQ(recorder.cells[std::make_pair(1, 0)], "Anna");
    EXPECT_EQ(recorder.selectedRow, 1);

    // An empty list gives no count to wrap the index by, so both turns and the current player's
    // lookup must throw instead of computing an index.
    JPlayer::getPlayers().clear();
    EXPECT_THROW(game.nextPlayer(), std::out_of_range);
    EXPECT_THROW(game.previousPlayer(), std::out_of_range);
    EXPECT_THROW(JPlayer::getCurrent(), std::out_of_range);
}

TEST_F(Game, ClearAllTakesTheBallsAwayAndDestroyAllTheClasses)
{
    useTestTable();
    startGame("billiard");
    // Keeps a pointer of its own, so the ball can still be examined after the registry has been
    // emptied.
    JPtr<JBall> red = findBall(0);
    placeBall(0, 0, 0);
    placeBall(1, 0.2f, 0);
    JGame::clearAll();
    EXPECT_TRUE(world().balls.empty());
    EXPECT_EQ(world().ballGroup->getNumChildren(), 0u);
    EXPECT_TRUE(JIDClass<JBall>::registry().empty());
    // clearAll removes the balls from the list, the scene group, the registry and their classes,
    // but keeps the three billiard classes. destroyAll removes those as well.
    EXPECT_EQ(JIDClass<JBallClass>::registry().size(), 3u);
    EXPECT_TRUE(findBallClass(0)->getBalls().empty());
    EXPECT_FALSE(red->getNode());
    JGame::destroyAll();
    EXPECT_TRUE(JIDClass<JBallClass>::registry().empty());
}

TEST_F(Game, CanPlaceBallKeepsTwoRadiiFromEveryBall)
{
    useTestTable();
    startGame("9ball");
    const float r = world().ballRadius;
    placeBall(1, 0, 0);
    struct Case {
        CVector3f point;
        bool free;
    };
    // Distance is measured in a straight line between centres, height included, and the placed
    // ball's centre lies at height r. A point at 3r above the origin is exactly 2r away and is
    // refused, so the limit itself is not free. The last point is offset 1.5r along two axes,
    // about 2.12r in all, and is free although neither offset alone reaches 2r.
    const Case cases[] = {{{0, r, 2.01f * r}, true}, {{0, r, 1.99f * r}, false}, {{0, r, 0}, false},
                          {{0, 3.01f * r, 0}, true}, {{0, 3 * r, 0}, false},     {{1.5f * r, r, 1.5f * r}, true}};
    for (const Case& c : cases)
        EXPECT_EQ(JGame::canPlaceBall(c.point), c.free) << c.point.x << " " << c.point.y << " " << c.point.z;
}
