// Nine-ball on the test table: the rack of nine and of ten object balls, one table of shots from
// their events to the judgement (foul word, turn, offers, ball in hand, wins, fouls and the value
// of the same shot as a trial), the rule actions and the score table, the state block with its
// refusals, and a break struck through the physics layer and stepped frame by frame to its
// judgement, with the same hit record as a repeatable trial.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "engine/core/Random.h"
#include "game/pool/NineBall.h"
#include "game/pool/Player.h"
#include "game/pool/StateError.h"
#include "game/pool/tests/PoolFixture.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

class NineBall : public CPoolFixture {
protected:
    void SetUp() override
    {
        CPoolFixture::SetUp();
        JPlayer::getPlayers() = {makeJ<JLocalPlayer>("Anna"), makeJ<JLocalPlayer>("Bert")};
        useTestTable();
    }
    void TearDown() override
    {
        game = nullptr;
        CPoolFixture::TearDown();
    }

    // A new match of `type` (the registries emptied first), racked with `seed`, its physics world
    // set up; the recorder cleared.
    JGame_9Ball& newMatch(uint32_t seed = 1, const std::string& type = "9ball")
    {
        world().destroyPhysics();
        setCurrentGame(nullptr);
        JGame::destroyAll();
        game = makeJ<JGame_9Ball>(type);
        setCurrentGame(game.get());
        game->newRack();
        seedRandom(seed);
        game->startMatch();
        world().initPhysics(false, false);
        recorder.clear();
        return *game;
    }

    CVector3f positionOf(int32_t id) const { return findBall(id)->getPosition(); }

    std::vector<std::string> logLines(const char* prefix) const
    {
        std::vector<std::string> lines;
        for (const std::string& line : recorder.log)
            if (line.rfind(prefix, 0) == 0)
                lines.push_back(line);
        return lines;
    }

    JPtr<JGame_9Ball> game;
};

// ---- The rack ----------------------------------------------------------------------------------

TEST_F(NineBall, TheRackOfNineAndOfTenObjectBalls)
{
    std::string tenBall = "Balls { mass 0.17 radius 0.028575 classes { model \"ball.scn\"";
    for (int id = 0; id <= 10; ++id)
        tenBall += " class " + std::to_string(id);
    data().addFile("10ball.txt", "scripts", tenBall + " } } Table \"stol_test\"");

    struct CCase {
        const char* type;
        int32_t highest;
        int32_t middleBall; // the money ball's place
        // (steps along u, steps along v) of each position, in the order of the positions
        std::vector<std::pair<int, int>> grid;
        size_t middle; // its position
    };
    const CCase cases[] = {
        {"9ball", 9, 9, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}}, 4},
        {"10ball", 10, 10, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {0, 3}}, 5},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.type);
        for (uint32_t seed : {1u, 2u, 77u}) {
            SCOPED_TRACE(seed);
            JGame_9Ball& nine = newMatch(seed, c.type);
            ASSERT_EQ(nine.getHighestBallId(), c.highest);
            const float r = world().ballRadius;
            const float d = 2.001f * r;
            const CVector3f u{0.5f * d, 0, 0.8660254f * d}, v{-0.5f * d, 0, 0.8660254f * d};
            const CVector3f apex = world().getMarkPosition("back");

            // The arrangement the standard shuffle gives with this seed: the cue ball's two
            // orientation draws, then the shuffle of the object balls in id order, ball 1 to the
            // apex and the money ball to the middle.
            seedRandom(seed);
            nextRandom();
            nextRandom();
            std::vector<int32_t> order;
            for (int32_t id = 1; id <= c.highest; ++id)
                order.push_back(id);
            randomShuffle(order.begin(), order.end());
            std::swap(*std::find(order.begin(), order.end(), 1), order[0]);
            std::swap(*std::find(order.begin(), order.end(), c.middleBall), order[c.middle]);

            for (size_t p = 0; p < order.size(); ++p) {
                const auto [along, across] = c.grid[p];
                const CVector3f expected = apex + u * float(along) + v * float(across);
                const CVector3f at = positionOf(order[p]);
                EXPECT_NEAR(at.x, expected.x, 1e-5f) << "ball " << order[p];
                EXPECT_NEAR(at.z, expected.z, 1e-5f) << "ball " << order[p];
                EXPECT_FLOAT_EQ(at.y, r);
            }
            const CVector3f cue = positionOf(0);
            const CVector3f front = world().getMarkPosition("front");
            EXPECT_FLOAT_EQ(cue.x, front.x);
            EXPECT_FLOAT_EQ(cue.z, front.z);
            EXPECT_EQ(world().balls.size(), size_t(c.highest + 1));
        }
        EXPECT_EQ(positionOf(1).z, world().getMarkPosition("back").z) << "ball 1 at the apex";
    }

    // The first rack of a match: the break for the second player, ball in hand behind the front
    // mark, the lowest ball named, the search's break parameters, the "Racking" sound at the apex.
    JGame_9Ball& nine = newMatch(5);
    EXPECT_EQ(JPlayer::getCurrentIndex(), 1);
    EXPECT_EQ(nine.phase, JGame_9Ball::kBreakShot);
    EXPECT_EQ(world().ballInHandMode, 2);
    EXPECT_TRUE(world().strikeAllowed);
    ASSERT_EQ(nine.targetClasses.size(), 1u);
    EXPECT_EQ((*nine.targetClasses.begin())->getId(), 1);
    ASSERT_EQ(nine.cueBalls.size(), 1u);
    EXPECT_EQ((*nine.cueBalls.begin())->getId(), 0);
    EXPECT_EQ(nine.goodShotValue, 1);
    EXPECT_FLOAT_EQ(nine.minStrength, 0.375f);
    EXPECT_FALSE(nine.searchPlacement);
    recorder.clear();
    nine.rack();
    ASSERT_EQ(recorder.sounds.size(), 1u);
    EXPECT_EQ(recorder.sounds[0].name, "Racking");
    EXPECT_EQ(recorder.sounds[0].at, world().getMarkPosition("back"));
    EXPECT_FLOAT_EQ(recorder.sounds[0].volume, 1.5f);
    EXPECT_EQ(JPlayer::getCurrentIndex(), 0) << "the breaker alternates by rack";
}

TEST_F(NineBall, AScriptWithAGapInItsClassesIsRefused)
{
    data().addFile("gap.txt", "scripts",
                   std::string("Balls { mass 0.17 radius 0.028575 classes { model \"ball.scn\" class 0 class 2 } } "
                               "Table \"stol_test\""));
    JGame_9Ball nine("gap");
    try {
        nine.newRack();
        ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("without gaps"), std::string::npos) << e.what();
    }
}

// ---- Judging shots -----------------------------------------------------------------------------

struct CShotCase {
    const char* name;
    int32_t phase;             // of the shot
    int32_t foulsBefore;       // the player's fouls in a row
    std::vector<int32_t> gone; // object balls off the table before the shot
    std::vector<const char*> events;
    int32_t trialValue;
    // Real play, the shot of player 0 ("Anna") of two:
    std::vector<std::string> messages; // commentary and sounds of the judgement
    int32_t turn;
    std::vector<std::string> offers;
    int32_t ballInHand;
    int32_t wins;
    int32_t fouls;
    bool racked;
    bool nineRespotted; // in play behind or in front of the "back" mark
};

const int32_t kWin = JGame_9Ball::kWinningValue;

// clang-format off
const CShotCase kShots[] = {
    // name, phase, fouls before, balls gone, events, trial value,
    //   messages, turn, offers, ball in hand, wins, fouls, racked, nine respotted
    {"break: four cushion balls",
     1, 0, {}, {"touch 0 1", "rail 2", "rail 3", "rail 4", "rail 5"}, 1,
     {}, 0, {"declarePushOut"}, 0, 0, 0, false, false},
    {"break: three cushion balls and a pocket",
     1, 0, {}, {"touch 0 1", "rail 2", "rail 3", "rail 4", "pocket 5"}, 2,
     {}, 0, {"declarePushOut"}, 0, 0, 0, false, false},
    {"break: three cushion balls",
     1, 0, {}, {"touch 0 1", "rail 2", "rail 3", "rail 4"}, -1,
     {"message foul Anna", "sound Foul", "message foul_invalid_start"}, 1, {}, 1, 0, 1, false, false},
    {"break pockets the nine",
     1, 0, {}, {"touch 0 1", "rail 2", "pocket 9"}, kWin,
     {"message won Anna", "sound Racking"}, 0, {}, 2, 1, 0, true, false},
    {"a ball pocketed: the player goes on",
     0, 1, {}, {"touch 0 1", "touch 1 2", "pocket 2"}, 1,
     {}, 0, {}, 0, 0, 0, false, false},
    {"lowest ball first, then a cushion: the turn passes",
     0, 0, {}, {"touch 0 1", "touch 1 3", "rail 3"}, 0,
     {}, 1, {}, 0, 0, 0, false, false},
    {"another ball before the lowest",
     0, 0, {}, {"touch 0 3", "touch 0 1", "rail 3"}, -1,
     {"message foul Anna", "sound Foul", "message foul_lowest_not_first"}, 1, {}, 1, 0, 1, false, false},
    {"no cushion, no pocket",
     0, 1, {}, {"touch 0 1"}, -1,
     {"message foul Anna", "sound Foul", "message foul_invalid_strike"}, 1, {}, 1, 0, 2, false, false},
    {"a cushion but the wrong ball first, and a pocket",
     0, 0, {}, {"touch 0 2", "rail 2", "pocket 3"}, -1,
     {"message foul Anna", "sound Foul", "message foul_lowest_not_first"}, 1, {}, 1, 0, 1, false, false},
    {"the cue ball pocketed with the nine",
     0, 0, {}, {"touch 0 1", "touch 1 9", "pocket 9", "pocket 0"}, -1,
     {"message foul Anna", "sound Foul", "message foul_hit_out"}, 1, {}, 1, 0, 1, false, true},
    {"the nine jumps off the table",
     0, 0, {}, {"touch 0 1", "touch 1 9", "rail 1", "off 9"}, -1,
     {"message foul Anna", "sound Foul", "message foul_jumped_out"}, 1, {}, 1, 0, 1, false, true},
    {"the third foul in a row loses the rack",
     0, 2, {}, {"touch 0 1"}, -10,
     {"message lost Anna", "message foul_invalid_strike", "sound Racking"}, 0, {}, 2, -1, 0, true, false},
    {"push-out: any ball, no cushion",
     2, 0, {}, {"touch 0 5"}, 0,
     {}, 1, {"passBack"}, 0, 0, 0, false, false},
    {"push-out: the cue ball leaves the table",
     2, 0, {}, {"touch 0 5", "off 0"}, -1,
     {"message foul Anna", "sound Foul", "message foul_hit_out"}, 1, {}, 1, 0, 1, false, false},
    {"the last ball is the lowest and the highest",
     0, 0, {1, 2, 3, 4, 5, 6, 7, 8}, {"touch 0 9", "pocket 9"}, kWin,
     {"message won Anna", "sound Racking"}, 0, {}, 2, 1, 0, true, false},
};
// clang-format on

TEST_F(NineBall, ShotsFromTheirEventsToTheJudgement)
{
    const auto play = [&](const CShotCase& c, bool trial) {
        JGame_9Ball& nine = newMatch();
        for (int32_t id : c.gone)
            findBall(id)->removeBody();
        JPlayer::setCurrentIndex(0);
        world().strikerIndex = 0;
        nine.phase = c.phase;
        nine.scores()[0].fouls = c.foulsBefore;
        nine.prepareShot();
        nine.hitParams.targetClass = *nine.targetClasses.begin();
        world().ballInHandMode = 7;
        recorder.clear();
        const std::vector<JPtr<JBall>> inPlay = world().balls;
        if (trial)
            simulationSerial = ++trialCounter;
        nine.shotValue = 0;

        for (const char* event : c.events) {
            char kind[8] = {};
            int a = 0, b = 0;
            ASSERT_GE(std::sscanf(event, "%7s %d %d", kind, &a, &b), 2) << event;
            const std::string k = kind;
            if (k == "touch")
                nine.reportTouch(*findBallClass(a), *findBallClass(b));
            else if (k == "rail")
                nine.reportRail(*findBallClass(a));
            else if (k == "pocket")
                nine.ballPocketed(*findBall(a), findPocket(0).get());
            else
                nine.ballOffTable(*findBall(a));
        }
        nine.endShot();
        if (trial) {
            world().balls = inPlay;
            simulationSerial = -2;
        }
    };

    for (const CShotCase& c : kShots) {
        SCOPED_TRACE(c.name);

        // As a trial: only the value.
        play(c, true);
        EXPECT_EQ(game->shotValue, c.trialValue);
        EXPECT_EQ(JPlayer::getCurrentIndex(), 0);
        EXPECT_EQ(world().ballInHandMode, 7);
        EXPECT_TRUE(world().specialActions.empty());
        EXPECT_EQ(game->getScores()[0].fouls, c.foulsBefore);
        EXPECT_EQ(game->getScores()[0].wins, 0);
        EXPECT_EQ(game->phase, c.phase);
        EXPECT_EQ(recorder.log, std::vector<std::string>{}) << "no sound, message or score";

        // In real play.
        play(c, false);
        std::vector<std::string> messages = logLines("message");
        for (const std::string& sound : logLines("sound "))
            if (sound != "sound Ball_Pit" && sound != "sound Ball_Out")
                messages.push_back(sound);
        std::vector<std::string> expected = c.messages;
        std::sort(messages.begin(), messages.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(messages, expected);
        EXPECT_EQ(JPlayer::getCurrentIndex(), c.turn);
        EXPECT_EQ(world().specialActions, c.offers);
        EXPECT_EQ(world().ballInHandMode, c.ballInHand);
        EXPECT_EQ(game->getScores()[0].wins, c.wins);
        EXPECT_EQ(game->getScores()[0].fouls, c.fouls);
        EXPECT_EQ(game->phase, c.racked ? JGame_9Ball::kBreakShot : JGame_9Ball::kNormalShot);
        EXPECT_TRUE(isBallInPlay(*findBall(0))) << "the cue ball is back on the table";
        EXPECT_TRUE(game->foulReason.empty());
        if (c.racked) {
            EXPECT_EQ(world().balls.size(), 10u);
            EXPECT_EQ(game->getScores()[1].fouls, 0);
        }
        if (c.nineRespotted) {
            ASSERT_TRUE(isBallInPlay(*findBall(9)));
            EXPECT_FLOAT_EQ(positionOf(9).x, world().getMarkPosition("back").x);
        }
        // The next shot: the lowest ball in play named, the strike allowed to the person in turn.
        ASSERT_EQ(game->targetClasses.size(), 1u);
        for (int32_t id = 1; id <= 9; ++id)
            if (isBallInPlay(*findBall(id))) {
                EXPECT_EQ((*game->targetClasses.begin())->getId(), id);
                break;
            }
        EXPECT_TRUE(world().strikeAllowed);
    }
}

TEST_F(NineBall, TheCueBallOutOfPlayIsPutAtTheFrontMark)
{
    JGame_9Ball& nine = newMatch();
    JPlayer::setCurrentIndex(0);
    nine.phase = JGame_9Ball::kNormalShot;
    nine.hitParams.targetClass = findBallClass(1);
    nine.reportTouch(*findBallClass(0), *findBallClass(1));
    nine.reportRail(*findBallClass(1));
    nine.ballPocketed(*findBall(0), findPocket(2).get());
    nine.endShot();
    const CVector3f front = world().getMarkPosition("front");
    ASSERT_TRUE(isBallInPlay(*findBall(0)));
    EXPECT_FLOAT_EQ(positionOf(0).x, front.x);
    EXPECT_FLOAT_EQ(positionOf(0).z, front.z);
    EXPECT_EQ(world().ballInHandMode, 1);
}

TEST_F(NineBall, WithoutAPhysicsWorldTheBallsWithNodesAreInPlay)
{
    // As when a network peer or a saved game judges a shot: nodes, no bodies. No scratch.
    JGame_9Ball& nine = newMatch();
    world().destroyPhysics();
    ASSERT_FALSE(findBall(0)->body);
    JPlayer::setCurrentIndex(0);
    nine.phase = JGame_9Ball::kNormalShot;
    nine.hitParams.targetClass = findBallClass(1);
    nine.reportTouch(*findBallClass(0), *findBallClass(1));
    nine.reportRail(*findBallClass(1));
    nine.endShot();
    EXPECT_EQ(logLines("message"), std::vector<std::string>{});
    EXPECT_EQ(JPlayer::getCurrentIndex(), 1);
    EXPECT_EQ(world().ballInHandMode, 0);
}

TEST_F(NineBall, TheStrikeIsAllowedToAPersonAtThisComputer)
{
    JGame_9Ball& nine = newMatch();
    const auto ai = makeJ<JAIPlayer>("Carl");
    ai->level = 2;
    JPlayer::getPlayers() = {makeJ<JLocalPlayer>("Anna"), ai, makeJ<JRemotePlayer>("Dora", 77)};
    world().localPlayerId = 5;
    const bool expected[] = {true, false, false};
    for (int32_t i = 0; i < 3; ++i) {
        JPlayer::setCurrentIndex(i);
        world().strikeAllowed = !expected[i];
        nine.prepareShot();
        EXPECT_EQ(world().strikeAllowed, expected[i]) << i;
    }
    // A trial leaves it alone.
    simulationSerial = 1;
    JPlayer::setCurrentIndex(0);
    nine.prepareShot();
    EXPECT_FALSE(world().strikeAllowed);
}

// ---- Rule actions and the score table -----------------------------------------------------------

TEST_F(NineBall, RuleActionsAndTheScoreTable)
{
    JGame_9Ball& nine = newMatch();
    recorder.texts["declarePushOut"] = "Push out";
    struct CCase {
        const char* action;
        int32_t phase;
        int32_t turn;
    };
    // (from phase 0, player 1)
    const CCase cases[] = {{"declarePushOut", 2, 1}, {"passBack", 0, 0}, {"passback", 0, 1}, {"other", 0, 1}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.action);
        nine.phase = 0;
        JPlayer::setCurrentIndex(1);
        world().specialActions = {"declarePushOut", "passBack"};
        recorder.clear();
        nine.doAction(c.action);
        EXPECT_EQ(nine.phase, c.phase);
        EXPECT_EQ(JPlayer::getCurrentIndex(), c.turn);
        EXPECT_TRUE(world().specialActions.empty());
        EXPECT_EQ(logLines("message"), std::vector<std::string>{"message do_action " + recorder.getText(c.action)});
    }

    recorder.hasScoreTable = true;
    nine.scores()[0] = {3, 1};
    nine.scores()[1] = {-1, 2};
    recorder.clear();
    nine.setCurrentPlayer(1);
    EXPECT_EQ(recorder.cells,
              (std::map<std::pair<int, int>, std::string>{
                  {{0, 0}, "Bert"}, {{0, 1}, "-1"}, {{0, 2}, "2"}, {{1, 0}, "Anna"}, {{1, 1}, "3"}, {{1, 2}, "1"}}));
    EXPECT_EQ(recorder.selectedRow, 1);
    recorder.clear();
    EXPECT_THROW(nine.fillScoreRow(2, recorder, 0), std::out_of_range);
    EXPECT_TRUE(recorder.cells.empty()) << "nothing written for a player without a score";

    // The foul messages name the player who struck.
    world().strikerIndex = 1;
    world().showFoulMessage("FOUL");
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"sound Foul", "message FOUL Bert"}));
    world().strikerIndex = 2;
    EXPECT_THROW(world().showFoulMessage("won"), std::out_of_range);
}

// ---- The state block ---------------------------------------------------------------------------

TEST_F(NineBall, TheStateBlockAndItsRefusals)
{
    JGame_9Ball& nine = newMatch();
    const auto saveOf = [&] { return saveState(nine); };
    nine.scores()[0] = {2, 1};
    nine.scores()[1] = {-1, 0};
    nine.phase = JGame_9Ball::kPushOutShot;
    nine.rackCounter = 1;
    JPlayer::setCurrentIndex(1);
    const std::vector<uint8_t> saved = saveOf();
    // base (player, three empty... sets) + rack counter + phase + two records
    CByteReader layout(saved);
    skipBaseState(layout, 1);
    EXPECT_EQ(layout.i32(), 1) << "rack counter";
    EXPECT_EQ(layout.i32(), 2) << "phase";
    EXPECT_EQ(std::vector<int32_t>({layout.i32(), layout.i32(), layout.i32(), layout.i32()}),
              (std::vector<int32_t>{1, 2, 0, -1}))
        << "fouls, then wins, per player";
    EXPECT_TRUE(layout.atEnd());
    // The layout a saved match is checked against: the rack's balls, the rule set's bytes.
    const JGame::CStateLayout shape = nine.stateLayout();
    EXPECT_EQ(shape.ballIds, plannedLiveMatch().ballIds);
    EXPECT_EQ(shape.classIds, plannedLiveMatch().classIds);
    CByteReader base(saved);
    skipBaseState(base, 1);
    EXPECT_EQ(saved.size() - base.position(), shape.fixedBytes + 2 * shape.bytesPerPlayer);

    // Loaded back over another state.
    nine.scores()[0] = {};
    nine.phase = 0;
    nine.rackCounter = 0;
    JPlayer::setCurrentIndex(0);
    CByteReader in(saved);
    nine.load(in);
    EXPECT_TRUE(in.atEnd());
    EXPECT_EQ(saveOf(), saved);

    // Refused with the game unchanged: every truncation, another player list, bad values.
    const auto refused = [&](const std::vector<uint8_t>& block, const char* what) {
        SCOPED_TRACE(what);
        expectLoadRefused(nine, block);
    };
    for (size_t n = 0; n < saved.size(); ++n)
        refused(std::vector<uint8_t>(saved.begin(), saved.begin() + std::ptrdiff_t(n)), "truncated");

    JPlayer::getPlayers().push_back(makeJ<JLocalPlayer>("Cleo"));
    nine.scores().resize(3);
    const std::vector<uint8_t> ofThree = saveOf();
    JPlayer::getPlayers().pop_back();
    nine.scores().resize(2);
    refused(ofThree, "saved with three players, loaded with two");
    try {
        CByteReader three(ofThree);
        nine.load(three);
    } catch (const CStateError& e) {
        EXPECT_NE(std::string(e.what()).find("2 players"), std::string::npos) << e.what();
    }
    JPlayer::getPlayers().push_back(makeJ<JLocalPlayer>("Cleo"));
    refused(saved, "saved with two players, loaded with three");
    JPlayer::getPlayers().pop_back();

    const size_t rackAt = saved.size() - 16 - 8;
    std::vector<uint8_t> badPhase = saved, badCounter = saved;
    badPhase[rackAt + 4] = 3;
    badCounter[rackAt] = 2;
    refused(badPhase, "phase 3");
    refused(badCounter, "a rack counter outside the players");
    ASSERT_EQ(nine.cueBalls.size(), 1u);
    std::vector<uint8_t> unknownCueBall = saved;
    const size_t cueBallAt = 4 + 4 + 4 * nine.targetClasses.size() + 4; // player, classes, count
    ASSERT_EQ(unknownCueBall[cueBallAt], 0);
    unknownCueBall[cueBallAt] = 42;
    refused(unknownCueBall, "a cue ball not in the rack");
    // The good block passes the check against the same match planned.
    CByteReader check(saved);
    nine.checkState(check, plannedLiveMatch());
    EXPECT_TRUE(check.atEnd());
}

// ---- A break on the table ----------------------------------------------------------------------

TEST_F(NineBall, AMatchOnTheTableStruckAndSteppedFrameByFrame)
{
    JGame_9Ball& nine = newMatch(11);
    const CVector3f front = world().getMarkPosition("front");
    const CVector3f back = world().getMarkPosition("back");
    EXPECT_EQ(positionOf(1).z, back.z) << "ball 1 at the apex";
    EXPECT_NEAR(positionOf(9).z, back.z + 2 * 0.8660254f * 2.001f * world().ballRadius, 1e-5f) << "the nine inside";
    EXPECT_EQ(JPlayer::getCurrentIndex(), 1) << "Bert breaks";

    const auto aimed = [&](float strength, float yaw) {
        CHitParams hit;
        hit.yaw = yaw;
        hit.strength = strength;
        hit.spinY = 0.1f;
        hit.cueBall = findBall(0);
        hit.targetClass = *nine.targetClasses.begin();
        return hit;
    };
    const CHitParams breakShot = aimed(0.4f, std::atan2(back.x - front.x, back.z - front.z));

    // The break as a trial first: a value, with the nodes, the ball list, the sounds and the
    // messages untouched; the same again with the same seed.
    std::vector<CMatrix> nodes;
    for (const auto& [id, ball] : JIDClass<JBall>::registry())
        nodes.push_back(ball->getNode()->getTransform());
    const std::vector<JPtr<JBall>> inPlay = world().balls;
    const auto trial = [&] {
        seedRandom(3);
        CHitParams result;
        return nine.simulateShot(breakShot, result, 15000);
    };
    EXPECT_EQ(trial(), 2) << "a legal break that pockets a ball";
    EXPECT_EQ(trial(), 2);
    std::vector<CMatrix> after;
    for (const auto& [id, ball] : JIDClass<JBall>::registry())
        after.push_back(ball->getNode()->getTransform());
    EXPECT_EQ(after, nodes);
    EXPECT_EQ(world().balls, inPlay);
    EXPECT_EQ(recorder.log, std::vector<std::string>{});
    EXPECT_EQ(JPlayer::getCurrentIndex(), 1);
    EXPECT_EQ(nine.phase, JGame_9Ball::kBreakShot);
    EXPECT_TRUE(world().strikeAllowed);

    // A real shot: struck with the network's messages, stepped in frames of 16 ms until judged.
    const auto play = [&](const CHitParams& hit) {
        recorder.clear();
        world().shot = hit;
        EXPECT_TRUE(world().strikeAndSend());
        EXPECT_FALSE(world().strikeAllowed) << "cleared by the strike";
        int frames = 0;
        while (world().state == kStateShotRunning && frames < 60 * 60) {
            nine.stepShot(16);
            ++frames;
        }
        EXPECT_EQ(world().state, kStateAiming);
        EXPECT_EQ(recorder.log.at(0), "send hit guaranteed");
        EXPECT_EQ(recorder.log.at(1), "send strike");
        EXPECT_EQ(logLines("send sync 1").size(), 1u);
        return frames;
    };

    // The break: ball 1 first, cushions and a pocket; Bert may declare a push-out.
    seedRandom(3);
    EXPECT_GT(play(breakShot), 30);
    EXPECT_EQ(recorder.log[2], "sound Cue_Ball");
    EXPECT_EQ(logLines("send touch 0").front(), "send touch 0 1");
    EXPECT_EQ(logLines("sound Ball_Pit").size(), 1u);
    EXPECT_EQ(logLines("message"), std::vector<std::string>{});
    EXPECT_EQ(world().specialActions, std::vector<std::string>{"declarePushOut"});
    EXPECT_EQ(JPlayer::getCurrentIndex(), 1);
    EXPECT_EQ(world().ballInHandMode, 0);
    EXPECT_EQ(world().balls.size(), 9u);
    EXPECT_TRUE(world().strikeAllowed);

    // He does; the push-out, a touch of the cue ball towards the head end, passes the turn and
    // Anna may pass it back.
    recorder.clear();
    nine.doAction("declarePushOut");
    EXPECT_EQ(recorder.log, std::vector<std::string>{"message do_action declarePushOut"});
    EXPECT_EQ(world().shotMessageKeys, std::vector<std::string>{"do_action"});
    play(aimed(0.03f, float(M_PI)));
    EXPECT_EQ(logLines("message"), std::vector<std::string>{});
    EXPECT_EQ(world().shotMessageKeys, std::vector<std::string>{}) << "the strike starts the shot's list afresh";
    EXPECT_EQ(world().specialActions, std::vector<std::string>{"passBack"});
    EXPECT_EQ(JPlayer::getCurrentIndex(), 0);
    EXPECT_EQ(world().ballInHandMode, 0);
    nine.doAction("passBack");
    EXPECT_EQ(JPlayer::getCurrentIndex(), 1);

    // Bert touches nothing: a foul, Anna has the cue ball in hand.
    play(aimed(0.03f, float(M_PI)));
    EXPECT_EQ(logLines("message"), (std::vector<std::string>{"message foul Bert", "message foul_invalid_strike"}));
    EXPECT_EQ(world().shotMessageKeys, (std::vector<std::string>{"foul", "foul_invalid_strike"}));
    EXPECT_EQ(logLines("sound Foul").size(), 1u);
    EXPECT_EQ(JPlayer::getCurrentIndex(), 0);
    EXPECT_EQ(world().ballInHandMode, 1);
    EXPECT_EQ(nine.getScores()[1].fouls, 1);
    EXPECT_TRUE(world().specialActions.empty());
}

} // namespace
