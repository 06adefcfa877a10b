// Billiard on the test table: the opening placement, one table of shots from their events to the
// judgement (foul word, points, turn and ball, zone run, and the value of the same shot as a
// trial), the zones of the marks, balls spotted again (an occupied centre included), the score
// table, the state block with its refusals, and two computer players playing shots through the
// search and the physics layer.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

#include "engine/core/Clock.h"
#include "engine/core/Random.h"
#include "game/pool/Billiard.h"
#include "game/pool/Player.h"
#include "game/pool/StateError.h"
#include "game/pool/tests/PoolFixture.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

// Most of the rule checks feed the game object contacts and off-table events by hand, call endShot
// and read back points, turn, zone run and messages; the last test lets the search choose shots
// and steps them through the physics. The fixture seats the players and sets the table before it
// makes the game, and starts the physics after the match. The global simulationSerial switches the
// same endShot between real play and a trial, which gives a shotValue and leaves the match as it
// was. The recorder collects the messages and score cells of real play.
class Billiard : public CPoolFixture {
protected:
    void SetUp() override
    {
        CPoolFixture::SetUp();
        // Points and score rows go by player index, so both players are seated before the match
        // starts.
        JPlayer::getPlayers() = {makeJ<JLocalPlayer>("Anna"), makeJ<JLocalPlayer>("Bert")};
        useTestTable();
        // A fixed seed makes every run repeat the same random numbers.
        seedRandom(3);
        game = makeJ<JGame_Billiard>();
        setCurrentGame(game.get());
        game->newRack();
        game->startMatch();
        world().initPhysics(false, false);
        // Cleared last, so that the messages of the set-up do not count as a test's own.
        recorder.clear();
    }
    void TearDown() override
    {
        // The test lets go of its game before the fixture takes down the world the game works on.
        game = nullptr;
        CPoolFixture::TearDown();
    }

    float r() const { return JWorld::instance().ballRadius; }
    CVector3f mark(const char* name) const { return JWorld::instance().getMarkPosition(name); }
    // Works for a ball in either state: one in play is moved through its body, one out of play
    // gets a new node. Tests can thus set a position without knowing how the last shot ended.
    void put(int32_t id, float x, float z)
    {
        JBall& ball = *findBall(id);
        if (isBallInPlay(ball))
            ball.updateBody({x, r(), z});
        else
            ball.createNode(CMatrix::translation(x, r(), z));
    }

    JPtr<JGame_Billiard> game;
};

TEST_F(Billiard, TheOpeningPlacement)
{
    const float R = r();
    EXPECT_FLOAT_EQ(R, 0.0305f);
    const auto at = [](int32_t id) { return findBall(id)->getPosition(); };
    EXPECT_NEAR(at(0).z, mark("back").z, 1e-5f);
    EXPECT_NEAR(at(2).x, mark("front").x, 1e-5f);
    EXPECT_NEAR(at(2).z, mark("front").z, 1e-5f);
    // 0.15 is almost five radii, so the two cue balls start well apart (touching balls would be 2
    // * 0.0305 = 0.061 apart).
    EXPECT_NEAR(at(1).x, mark("front").x - 0.15f, 1e-5f);
    EXPECT_NEAR(at(1).y, R, 1e-5f);
    // 1 marks the opening shot, in which the red's class is the only target. The first shot judged
    // in real play sets it to 0 and empties the target classes.
    EXPECT_EQ(game->opening, 1);
    EXPECT_EQ(game->getPoints(), (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(game->cueBalls, JGame::BallSet{findBall(1)});
    EXPECT_EQ(game->targetClasses, JGame::ClassSet{findBallClass(0)});
    EXPECT_FLOAT_EQ(game->minStrength, 0.2f);
    EXPECT_EQ(game->goodShotValue, 1);
    EXPECT_EQ(world().ballInHandMode, 0);
}

TEST_F(Billiard, ZonesByTheMarks)
{
    const float front = mark("front").z, center = mark("center").z, back = mark("back").z;
    const struct {
        // A mark belongs to the zone that begins at it: just before "front" is zone 0, exactly on
        // it is zone 1. The last zone, 3, has no further mark and goes on behind "back".
        float z;
        int32_t zone;
    } cases[] = {{front - 0.01f, 0}, {front, 1}, {center - 0.01f, 1}, {center, 2},
                 {back - 0.01f, 2},  {back, 3},  {back + 0.3f, 3}};
    for (const auto& c : cases) {
        put(0, 0.3f, c.z);
        EXPECT_EQ(game->zoneOf(*findBall(0)), c.zone) << c.z;
    }
}

// One shot: the state before it, what happened in it and where the red and the opponent's ball
// came to rest; then what the rules made of it, in real play and as a trial.
struct CShotCase {
    const char* what;
    int32_t opening;
    // -1 means that no run is being counted. A first point with both balls in one zone records the
    // zone with count 0, and further ones there raise it to 1, 2 and 3. One more at count 3 is the
    // foul "zone_limit", which sets -1 and 0 again.
    int32_t recordedZone, zoneCount;
    // A point needs both {0, 1} and {1, 2}. Their order matters only in the opening, where the red
    // has to come first.
    std::vector<std::pair<int, int>> touches; // class ids, lower first, in order
    bool strikerOffTable;
    float redZ, opponentZ; // the opponent's ball at x = -0.3, the red at x = +0.3
    // Real play:
    const char* foul;
    // Each case starts at 0 points. A foul gives -1 even when the carom was made, so the two are
    // not added up.
    int32_t points; // the striker's (player 0) after the shot
    bool turnPasses;
    int32_t recordedZoneAfter, zoneCountAfter;
    // Trial:
    int32_t value;
};

TEST_F(Billiard, ShotsFromTheirEventsToTheJudgement)
{
    // Zones: -0.9 in 0, -0.3 in 1, 0.3 in 2.
    const CShotCase cases[] = {
        {"opening: the cue balls meet before the red",
         1,
         -1,
         0,
         {{1, 2}, {0, 1}},
         false,
         0.3f,
         -0.9f,
         "invalid_start",
         0,
         true,
         -1,
         0,
         -1},
        {"opening: red first, then the other ball: a point",
         1,
         -1,
         0,
         {{0, 1}, {1, 2}},
         false,
         0.3f,
         -0.9f,
         "",
         1,
         false,
         -1,
         0,
         1},
        {"the opponent's ball touches the red: no foul, no point",
         1,
         -1,
         0,
         {{0, 2}},
         false,
         0.3f,
         -0.9f,
         "",
         0,
         true,
         -1,
         0,
         0},
        {"a carom and the striker's ball off the table",
         0,
         -1,
         0,
         {{0, 1}, {1, 2}},
         true,
         0.3f,
         -0.9f,
         "jumped_out",
         -1,
         true,
         -1,
         0,
         -1},
        {"a miss", 0, -1, 0, {{1, 2}}, false, 0.3f, -0.9f, "", 0, true, -1, 0, 0},
        {"a carom ending in one zone starts a run",
         0,
         -1,
         0,
         {{1, 2}, {0, 1}},
         false,
         0.3f,
         0.35f,
         "",
         1,
         false,
         2,
         0,
         1},
        {"the run goes on", 0, 2, 2, {{0, 1}, {1, 2}}, false, 0.3f, 0.35f, "", 1, false, 2, 3, 1},
        {"after four in the zone: zone_limit, even with a point",
         0,
         2,
         3,
         {{0, 1}, {1, 2}},
         false,
         0.3f,
         0.35f,
         "zone_limit",
         -1,
         true,
         -1,
         0,
         -1},
        {"a change of zone resets the run", 0, 2, 3, {{0, 1}, {1, 2}}, false, -0.3f, -0.35f, "", 1, false, 1, 0, 1},
        {"different zones: no run", 0, 2, 2, {{0, 1}, {1, 2}}, false, 0.3f, -0.3f, "", 1, false, -1, 0, 1},
    };
    for (const CShotCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case is judged twice from the same start. The state is therefore set again in every
        // pass, as real play changes points, turn and run.
        for (const bool trial : {false, true}) {
            SCOPED_TRACE(trial ? "trial" : "real play");
            // Player 0 strikes ball 1.
            JPlayer::setCurrentIndex(0);
            game->points() = {0, 0};
            game->strikerSelector = 0;
            game->opening = c.opening;
            game->recordedZone = c.recordedZone;
            game->zoneCount = c.zoneCount;
            // These two belong to the shot that was just judged; left over from the pass before,
            // they would count in this one.
            game->firstContactStamp = -1;
            game->foulReason.clear();
            put(0, 0.3f, c.redZ);
            put(2, -0.3f, c.opponentZ);
            // The striker's ball lies in zone 0 in every case, yet runs start in zones 1 and 2:
            // only the red and the opponent's ball decide about the zone.
            put(1, 0.0f, -1.0f);
            if (trial) {
                // From here on getPosition answers with trialPosition. The loop therefore copies
                // the balls' places from the translation row of their nodes before the rules look
                // at them.
                simulationSerial = ++trialCounter;
                for (const JPtr<JBall>& ball : world().balls) {
                    const CMatrix& m = ball->getNode()->getTransform();
                    ball->trialPosition = {m._41, m._42, m._43};
                }
                game->shotValue = 0;
            }
            recorder.clear();
            // Replayed in the order of the list, since the judgement of the opening depends on
            // which contact came first.
            for (const auto& [a, b] : c.touches)
                game->reportTouch(*findBallClass(a), *findBallClass(b));
            if (c.strikerOffTable)
                game->ballOffTable(*findBall(1));
            game->endShot();
            if (trial) {
                EXPECT_EQ(game->shotValue, c.value);
                EXPECT_EQ(game->recordedZone, c.recordedZone) << "a trial changes no run";
                EXPECT_EQ(game->zoneCount, c.zoneCount);
                EXPECT_EQ(game->strikerSelector, 0);
                EXPECT_EQ(JPlayer::getCurrentIndex(), 0);
                simulationSerial = -2;
                // The trial may have taken a ball off this list, as when the striker's ball leaves
                // the table, while its node stays. The list is built again from the nodes so that
                // the next pass finds all the balls.
                world().balls.clear();
                for (int32_t id = 0; id < 3; ++id)
                    if (findBall(id)->getNode())
                        world().balls.emplace_back(findBall(id));
                continue;
            }
            const bool foul = *c.foul != 0;
            if (foul) {
                // The foul message has to be the last entry, with at least one other before it.
                ASSERT_GE(recorder.log.size(), 2u);
                EXPECT_EQ(recorder.log[recorder.log.size() - 1], std::string("message foul_") + c.foul);
            } else {
                for (const std::string& line : recorder.log)
                    EXPECT_EQ(line.find("message foul"), std::string::npos) << line;
            }
            EXPECT_EQ(game->getPoints()[0], c.points);
            EXPECT_EQ(JPlayer::getCurrentIndex(), c.turnPasses ? 1 : 0);
            EXPECT_EQ(game->strikerSelector, c.turnPasses ? 1 : 0);
            // The turn takes the cue ball with it: player 0 strikes ball 1, player 1 strikes ball
            // 2.
            EXPECT_EQ(game->cueBalls, JGame::BallSet{findBall(c.turnPasses ? 2 : 1)});
            EXPECT_EQ(game->recordedZone, c.recordedZoneAfter);
            EXPECT_EQ(game->zoneCount, c.zoneCountAfter);
            EXPECT_EQ(game->opening, 0);
            EXPECT_TRUE(game->targetClasses.empty());
            EXPECT_TRUE(game->foulReason.empty());
            EXPECT_TRUE(isBallIdInPlay(1)) << "spotted again";
        }
    }
}

TEST_F(Billiard, BallsThatLeftThePlayAreSpottedAgainNeverOntoAnother)
{
    const float R = r();
    JPlayer::setCurrentIndex(0);
    // The striker's ball (1) left the table: "front" first.
    findBall(1)->removeBody();
    put(0, 0.3f, 0.3f);
    put(2, -0.3f, -0.9f);
    game->opening = 0;
    // No event was reported here. That the striker's ball is missing at the end of the shot is
    // enough for the foul, and the turn passes, so ball 2 strikes next.
    game->endShot();
    EXPECT_NEAR(findBall(1)->getPosition().z, mark("front").z, 1e-5f);
    EXPECT_EQ(game->getPoints()[0], -1) << "jumped_out";

    // Now the red left, with ball 1 (the opponent's now) on "back" and ball 2 on "front": the red
    // goes to "center".
    findBall(0)->removeBody();
    put(1, mark("back").x, mark("back").z);
    put(2, mark("front").x, mark("front").z);
    game->endShot();
    EXPECT_NEAR(findBall(0)->getPosition().z, mark("center").z, 1e-5f);
    EXPECT_NEAR(findBall(0)->getPosition().x, mark("center").x, 1e-5f);

    // An occupied centre: the "back" mark moved next to the centre, ball 1 on the centre and the
    // red, off the table, finds "back", "front" and "center" taken. It goes just behind the ball on
    // the centre instead of into it.
    JNode* back = world().table->getNamedNode("mark_back");
    ASSERT_NE(back, nullptr);
    // The mark is now one radius from the centre, less than the two that two balls need. One ball
    // on the centre thus blocks "back" and "center" together, and ball 2 blocks "front".
    back->setTransform(CMatrix::translation(0, 0, mark("center").z + R));
    findBall(0)->removeBody();
    put(1, mark("center").x, mark("center").z);
    put(2, mark("front").x, mark("front").z);
    game->endShot();
    ASSERT_TRUE(isBallIdInPlay(0));
    const CVector3f red = findBall(0)->getPosition();
    EXPECT_NEAR(red.x, mark("center").x, 1e-5f);
    // 2.002 * 0.0305 = 0.061061, a hair more than the 0.061 at which two balls touch.
    EXPECT_NEAR(red.z, mark("center").z + 2.002f * R, 1e-5f);
    for (int32_t id : {1, 2}) {
        const CVector3f other = findBall(id)->getPosition();
        EXPECT_GE(std::hypot(red.x - other.x, red.z - other.z), 2 * R) << id;
    }
}

TEST_F(Billiard, ScoreTableAndActions)
{
    recorder.hasScoreTable = true;
    game->points() = {4, -1};
    game->zoneCount = 2;
    recorder.clear();
    game->setCurrentPlayer(1);
    // The row of the player whose turn it is comes first, so Bert stands above Anna although his
    // index is 1. Columns are name, points and zone count, and the count is the same in both rows.
    EXPECT_EQ(recorder.cells,
              (std::map<std::pair<int, int>, std::string>{
                  {{0, 0}, "Bert"}, {{0, 1}, "-1"}, {{0, 2}, "2"}, {{1, 0}, "Anna"}, {{1, 1}, "4"}, {{1, 2}, "2"}}));
    recorder.clear();
    // There is no player 2. The index is checked before anything is written, so no half-filled row
    // is left.
    EXPECT_THROW(game->fillScoreRow(2, recorder, 0), std::out_of_range);
    EXPECT_TRUE(recorder.cells.empty());

    world().specialActions = {"something"};
    game->doAction("something");
    EXPECT_TRUE(world().specialActions.empty());

    JPlayer::setCurrentIndex(0);
    game->points().clear();
    // The points are accessed with a range check: a list without the current player's entry
    // throws.
    EXPECT_THROW(game->endShot(), std::out_of_range);
}

TEST_F(Billiard, TheStateBlockAndItsRefusals)
{
    const auto saveOf = [&] { return saveState(*game); };
    // The values saved here all differ from those set before the load below, so a field that load
    // left out would show when the state is saved again.
    game->points() = {5, -2};
    game->zoneCount = 2;
    game->recordedZone = 3;
    game->strikerSelector = 1;
    game->opening = 0;
    JPlayer::setCurrentIndex(1);
    const std::vector<uint8_t> saved = saveOf();
    CByteReader layout(saved);
    skipBaseState(layout, 1);
    // The layout a saved match is checked against: the rack's balls, the rule set's bytes.
    const JGame::CStateLayout shape = game->stateLayout();
    EXPECT_EQ(shape.ballIds, plannedLiveMatch().ballIds);
    EXPECT_EQ(shape.classIds, plannedLiveMatch().classIds);
    // What follows the base state is 24 bytes: four 4-byte fields of the rule set and 4 bytes of
    // points for each of the two players.
    EXPECT_EQ(saved.size() - layout.position(), shape.fixedBytes + 2 * shape.bytesPerPlayer);
    // The braces matter: elements of an initializer list are evaluated from left to right, so the
    // reads happen in the order of the layout. Function arguments would not guarantee that.
    EXPECT_EQ(std::vector<int32_t>(
                  {layout.i32(), layout.i32(), layout.i32(), layout.i32(), layout.i32(), layout.i32()}),
              (std::vector<int32_t>{2, 3, 1, 0, 5, -2}))
        << "zone count, recorded zone, selector, opening, points";
    EXPECT_TRUE(layout.atEnd());

    game->points() = {0, 0};
    game->zoneCount = 0;
    game->recordedZone = -1;
    game->strikerSelector = 0;
    game->opening = 1;
    JPlayer::setCurrentIndex(0);
    CByteReader in(saved);
    game->load(in);
    EXPECT_TRUE(in.atEnd());
    EXPECT_EQ(saveOf(), saved);

    const auto refused = [&](const std::vector<uint8_t>& block, const char* what) {
        SCOPED_TRACE(what);
        expectLoadRefused(*game, block);
    };
    // Every proper prefix is tried, from the empty block to one byte short, so a cut inside any
    // field has to be refused.
    for (size_t n = 0; n < saved.size(); ++n)
        refused(std::vector<uint8_t>(saved.begin(), saved.begin() + std::ptrdiff_t(n)), "truncated");
    std::vector<uint8_t> longer = saved;
    longer.insert(longer.end(), {0, 0, 0, 0});
    refused(longer, "a third player's points");
    // Counted back from the end: 8 bytes of points and 16 of fields. Zone count, recorded zone,
    // selector and opening then lie at offsets 0, 4, 8 and 12 from here.
    const size_t fieldsAt = saved.size() - 8 - 16;
    for (const auto& [offset, value, what] : {std::tuple{0, 0xFF, "negative zone count"}, std::tuple{4, 4, "zone 4"},
                                              std::tuple{8, 2, "selector 2"}, std::tuple{12, 2, "opening 2"}}) {
        std::vector<uint8_t> bad = saved;
        // Writes a little-endian 32-bit number: a small value goes into the lowest byte with zeros
        // above it, while 0xFF fills all four bytes and reads as -1.
        for (int b = 0; b < 4; ++b)
            bad[fieldsAt + size_t(offset) + size_t(b)] = uint8_t(b == 0 || value == 0xFF ? value : 0);
        refused(bad, what);
    }
    CByteReader check(saved);
    game->checkState(check, plannedLiveMatch());
    EXPECT_TRUE(check.atEnd()) << "the good block passes the check against the same match planned";
    try {
        // Two bytes less cut the last player's points in half.
        const std::vector<uint8_t> shorter(saved.begin(), saved.end() - 2);
        CByteReader truncated(shorter);
        game->load(truncated);
    } catch (const CStateError& e) {
        EXPECT_NE(std::string(e.what()).find("2 players"), std::string::npos) << e.what();
    }
}

TEST_F(Billiard, TwoComputerPlayersPlayAFewShots)
{
    auto first = makeJ<JAIPlayer>("Ada");
    auto second = makeJ<JAIPlayer>("Bob");
    first->level = 1;
    second->level = 1;
    JPlayer::getPlayers() = {first, second};
    // The match starts again because the players were exchanged after SetUp had started it with
    // the local ones.
    game->startMatch();
    JPlayer::setCurrentIndex(0);
    world().initPhysics(false, false);
    int shots = 0;
    for (; shots < 3; ++shots) {
        SCOPED_TRACE(shots);
        world().thinkingPlayer = JPlayer::getCurrent();
        // True begins a new search and false carries it on by a slice. The clock is moved by hand
        // between slices, and the limit of 1000 ends the loop if the search never finishes.
        world().think(true);
        for (int slice = 0; slice < 1000; ++slice) {
            world().think(false);
            frameClock().advance(40);
            if (world().searchDone)
                break;
        }
        ASSERT_TRUE(world().searchDone);
        ASSERT_EQ(world().bestShot.cueBall, findBall(game->strikerBallId()));
        // A trial is worth -1 for a foul, 0 for nothing and 1 for a point, so no best shot can be
        // below -1.
        EXPECT_GE(world().bestValue, -1);
        // strike() plays world().shot, so the search's result has to be copied there first.
        world().shot = world().bestShot;
        ASSERT_TRUE(world().strike());
        for (int frame = 0; frame < 3000 && world().state == kStateShotRunning; ++frame)
            game->stepShot(20);
        ASSERT_EQ(world().state, kStateAIThinking) << "the next computer player's turn starts";
        EXPECT_EQ(game->opening, 0);
        // Every ball on the table, none inside another.
        for (int32_t a = 0; a < 3; ++a) {
            ASSERT_TRUE(isBallIdInPlay(a)) << a;
            for (int32_t b = a + 1; b < 3; ++b) {
                const CVector3f pa = findBall(a)->getPosition(), pb = findBall(b)->getPosition();
                // Slightly less than two radii, which leaves the physics a hundredth of a radius
                // of overlap.
                EXPECT_GE(std::hypot(pa.x - pb.x, pa.z - pb.z), 1.99f * r());
            }
        }
    }
    EXPECT_EQ(shots, 3);
    // A shot costs at most one point, so three shots from 0 cannot bring the sum below -3.
    EXPECT_GE(game->getPoints()[0] + game->getPoints()[1], -3);
}

} // namespace
