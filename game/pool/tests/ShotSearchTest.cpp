// The computer player's shot search on the test table and the real physics layer, with a seeded
// random sequence: the geometry of paths and places, the cushion lines, the candidates and their
// densities, the random phase, the level's errors, the early stop, the placement of the cue ball
// in hand, a pot found through slices and struck, and the searches that have nothing to strike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/core/Clock.h"
#include "engine/core/Random.h"
#include "game/pool/NineBall.h"
#include "game/pool/Player.h"
#include "game/pool/ShotSearch.h"
#include "game/pool/tests/PoolFixture.h"
#include "game/pool/tests/TestScenes.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

constexpr float kDegree = 0.017453292f;

class ShotSearchFixture : public CPoolFixture {
protected:
    void SetUp() override
    {
        CPoolFixture::SetUp();
        JPlayer::getPlayers() = {makeJ<JLocalPlayer>("Anna"), makeJ<JAIPlayer>("Robo")};
        useTestTable();
        seedRandom(7);
    }
    void TearDown() override
    {
        nineBall = nullptr;
        CPoolFixture::TearDown();
    }

    // A nine-ball match with only the cue ball at `cue` and ball 9 (the lowest and the highest at
    // once) at `object`; normal shot, no ball in hand, the computer player of `level` thinking.
    JGame_9Ball& oneObjectBall(const CVector3f& cue, const CVector3f& object, int32_t level = 4)
    {
        nineBall = makeJ<JGame_9Ball>("9ball");
        setCurrentGame(nineBall.get());
        nineBall->newRack();
        nineBall->startMatch();
        for (int32_t id = 1; id < 9; ++id)
            findBall(id)->removeBody();
        findBall(0)->updateBody({cue.x, r(), cue.z});
        findBall(9)->updateBody({object.x, r(), object.z});
        nineBall->phase = JGame_9Ball::kNormalShot;
        nineBall->prepareShot();
        world().ballInHandMode = 0;
        world().initPhysics(false, false);
        thinker(level);
        return *nineBall;
    }

    void thinker(int32_t level)
    {
        auto player = makeJ<JAIPlayer>("Robo");
        player->level = level;
        world().thinkingPlayer = player;
    }

    float r() const { return JWorld::instance().ballRadius; }

    // Slices until the search is done (at most `limit`), advancing the engine clock by a frame
    // after each; checks that every slice ran at most one candidate (two trials for a recheck).
    int thinkUntilDone(int limit = 2000)
    {
        world().think(true);
        int slices = 0;
        while (!world().searchDone || slices == 0) {
            const int32_t trials = trialCounter;
            world().think(false);
            EXPECT_LE(trialCounter - trials, 2) << "slice " << slices;
            frameClock().advance(16);
            if (++slices >= limit)
                break;
        }
        return slices;
    }

    JPtr<JGame_9Ball> nineBall;
};

// ---- Geometry ----------------------------------------------------------------------------------

TEST_F(ShotSearchFixture, PathsAndPlacesBetweenTheBalls)
{
    startGame("9ball");
    const float R = r();
    // The cue ball at z = -0.5 looks at the point z = +0.5 (distance 1); ball 1 stands in the way
    // or beside it; ball 2 stays far away.
    const CVector3f point{0, R, 0.5f};
    struct CCase {
        const char* what;
        float x, z;
        bool clear, blocked;
    };
    const CCase cases[] = {
        {"nothing in the way", 0.5f, -1.0f, true, false},
        {"on the line half way: both edge lines", 0, 0, false, true},
        {"1.5 r aside: one edge line only", 2.5f * R, 0, false, false},
        {"beside both edge lines", 5 * R, 0, true, false},
        {"behind the cue ball", 0, -0.6f, true, false},
        {"beyond the point, clear of it", 0, 0.6f, true, false},
        {"on the point itself: ignored", 0, 0.5f, true, false},
        {"within 2 r of the point", 1.5f * R, 0.5f, false, true},
        {"just outside 2 r of the point, beyond it", 0, 0.5f + 2.05f * R, true, false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        JGame::clearAll();
        startGame("9ball");
        JBall& cue = placeBall(0, 0, -0.5f);
        placeBall(1, c.x, c.z);
        EXPECT_EQ(cue.isPathClear(point), c.clear);
        EXPECT_EQ(cue.isPathBlocked(point), c.blocked);
    }

    // Mirrored across the line x = 0.3, a ball at x = 0.6 stands on the path.
    JGame::clearAll();
    startGame("9ball");
    JBall& cue = placeBall(0, 0, -0.5f);
    placeBall(1, 0.6f, 0);
    const CTableLine line{1, 0, -0.3f};
    EXPECT_FALSE(cue.isPathBlocked(point));
    EXPECT_TRUE(cue.isPathBlocked(point, &line));
    const CVector3f mirrored = line.mirror({0.5f, 0.1f, 0.25f});
    EXPECT_FLOAT_EQ(mirrored.x, 0.1f);
    EXPECT_FLOAT_EQ(mirrored.y, 0.1f);
    EXPECT_FLOAT_EQ(mirrored.z, 0.25f);

    // A place is free from 2.01 r on (equality counts as free).
    EXPECT_TRUE(cue.isPositionFree({0.6f + 2.01f * R, R, 0}));
    EXPECT_FALSE(cue.isPositionFree({0.6f + 2.0f * R, R, 0}));
    EXPECT_TRUE(cue.isCurrentPositionFree());
    findBall(1)->updateBody({0, R, -0.5f + 2.0f * R});
    EXPECT_FALSE(cue.isCurrentPositionFree());
}

TEST_F(ShotSearchFixture, TheCushionLinesRunARadiusInsideTheCushions)
{
    oneObjectBall({0, 0, -0.6f}, {0, 0, 0.6f});
    world().computeCushionLines();
    ASSERT_TRUE(world().cushionLinesReady);
    ASSERT_EQ(world().cushionLines.size(), 4u);
    // Each line: the cushion's nose moved one radius towards the table's middle.
    const float R = r();
    const CVector3f expected[4] = {{kTableHalfWidth - R, 0, 0},
                                   {0, 0, kTableHalfLength - R},
                                   {-(kTableHalfWidth - R), 0, 0},
                                   {0, 0, -(kTableHalfLength - R)}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const CTableLine& line = world().cushionLines[size_t(i)];
        EXPECT_NEAR(std::hypot(line.a, line.b), 1.0f, 1e-5f);
        EXPECT_NEAR(line.distance(expected[i]), 0.0f, 0.002f);
        // The normal faces the table's middle.
        EXPECT_GT(line.distance({0, 0, 0}), 0.0f);
    }
    // A new ball shape drops them.
    world().setBallShape(world().ballMass, R);
    EXPECT_FALSE(world().cushionLinesReady);
}

TEST_F(ShotSearchFixture, AiMinStrength)
{
    oneObjectBall({0, 0, -0.6f}, {0, 0, 0.6f});
    // 1.1 L m_b 0.5 / (m_c 5) + 0.02 with the nine-ball masses 0.17 and 0.5.
    nineBall->minStrength = 0;
    EXPECT_NEAR(aiMinStrength(1.0f, 0.17f, 0.5f), 1.1f * 0.17f * 0.5f / 2.5f + 0.02f, 1e-6f);
    EXPECT_FLOAT_EQ(aiMinStrength(100.0f, 0.17f, 0.5f), 0.5f);
    nineBall->minStrength = 0.375f;
    EXPECT_FLOAT_EQ(aiMinStrength(1.0f, 0.17f, 0.5f), 0.375f);
    nineBall->minStrength = 0.7f; // above the maximum: the game's value holds
    EXPECT_FLOAT_EQ(aiMinStrength(1.0f, 0.17f, 0.5f), 0.7f);
}

// ---- Candidates --------------------------------------------------------------------------------

TEST_F(ShotSearchFixture, CandidatesPerTargetByTheNumberOfTargets)
{
    struct CCase {
        int targets;
        size_t perTarget;
    };
    for (const CCase c : {CCase{1, 196}, CCase{4, 56}, CCase{9, 20}}) {
        SCOPED_TRACE(c.targets);
        resetSimulation();
        JPlayer::getPlayers() = {makeJ<JLocalPlayer>("Anna")};
        useTestTable();
        JGame& game = startGame("9ball");
        world().initPhysics(false, false);
        placeBall(0, 0, -0.9f);
        game.cueBalls = {findBall(0)};
        // Targets on a line across the table, far apart; no banks.
        for (int i = 1; i <= c.targets; ++i)
            placeBall(i, -0.5f + float(i - 1) * 0.12f, 0.3f);
        world().cushionLines.clear();
        world().cushionLinesReady = true;
        world().think(true);
        world().think(false);
        EXPECT_EQ(world().search.targets.size(), size_t(c.targets));
        EXPECT_EQ(world().search.candidates.size(), c.perTarget * size_t(c.targets));
        EXPECT_EQ(world().search.step, JWorld::CSearchProgress::kEvaluate);
        // Ascending strengths from the floor to at most the maximum.
        float previous = 0;
        for (const auto& [strength, record] : world().search.candidates) {
            EXPECT_GE(strength, previous);
            EXPECT_LE(strength, ShotSearch::kMaxStrength);
            EXPECT_EQ(record.strength, strength);
            EXPECT_EQ(record.cueBall, findBall(0));
            previous = strength;
        }
    }
}

TEST_F(ShotSearchFixture, ATargetWithinTwoRadiiOpensTheWindowToNearlyNinetyDegrees)
{
    JGame& game = startGame("9ball");
    world().initPhysics(false, false);
    const float R = r();
    placeBall(0, 0, -0.5f);
    placeBall(1, 0, -0.5f + 1.5f * R); // straight ahead, closer than 2 r
    game.cueBalls = {findBall(0)};
    world().cushionLines.clear();
    world().cushionLinesReady = true;
    world().think(true);
    world().think(false);
    ASSERT_EQ(world().search.candidates.size(), 196u);
    const float window = 0.95f * 0.5f * 3.14159265f;
    float widest = 0;
    for (const auto& [strength, record] : world().search.candidates) {
        EXPECT_LE(std::fabs(record.yaw), window + 1e-5f);
        widest = std::max(widest, std::fabs(record.yaw));
    }
    EXPECT_GT(widest, 0.9f * window); // crowded towards the edges
}

TEST_F(ShotSearchFixture, BankTargetsComeFromTheCushionLines)
{
    // The direct path to ball 9 is blocked by two balls side by side: only banks remain.
    JGame_9Ball& game = oneObjectBall({0, 0, -0.6f}, {0, 0, 0.3f});
    const float R = r();
    findBall(1)->createNode(CMatrix::translation(-1.1f * R, R, 0));
    findBall(2)->createNode(CMatrix::translation(1.1f * R, R, 0));
    game.targetClasses = {findBallClass(9)};
    world().initPhysics(false, false);
    world().think(true);
    world().think(false);
    const std::vector<CVector3f>& targets = world().search.targets;
    ASSERT_FALSE(targets.empty());
    for (const CVector3f& t : targets)
        EXPECT_TRUE(std::fabs(t.x) > kTableHalfWidth || std::fabs(t.z) > kTableHalfLength) << t.x << " " << t.z;
}

// ---- The random phase --------------------------------------------------------------------------

TEST_F(ShotSearchFixture, ACueBallAloneTriesRandomShotsFromTheGamesMinimum)
{
    JGame_9Ball& game = oneObjectBall({0, 0, -0.6f}, {0, 0, 0.6f}, 1);
    findBall(9)->removeBody();
    game.targetClasses.clear();
    game.minStrength = 0.1f;
    world().think(true);
    world().think(false);
    EXPECT_EQ(world().search.step, JWorld::CSearchProgress::kRandom);
    EXPECT_FLOAT_EQ(world().search.randomFloor, 0.1f);
    for (int band = 1; band < ShotSearch::kRandomBands; ++band) {
        EXPECT_EQ(world().search.candidates.size(), size_t(32 * band));
        world().think(false);
    }
    ASSERT_EQ(world().search.candidates.size(), 192u);
    for (const auto& [strength, record] : world().search.candidates) {
        EXPECT_TRUE(std::isfinite(strength) && std::isfinite(record.yaw));
        EXPECT_GE(strength, 0.1f);
        EXPECT_LE(strength, 0.5f);
    }
    // The slice that ends the phase goes on to the first trial.
    const int32_t trials = trialCounter;
    world().think(false);
    EXPECT_EQ(trialCounter, trials + 1);
    EXPECT_EQ(world().search.step, JWorld::CSearchProgress::kEvaluate);
    EXPECT_EQ(world().bestShot.cueBall, findBall(0));
    EXPECT_TRUE(std::isfinite(world().bestShot.strength));
    // The trials moved nothing on the table.
    EXPECT_NEAR(findBall(0)->getPosition().x, 0, 1e-6f);
    EXPECT_NEAR(findBall(0)->getPosition().z, -0.6f, 1e-6f);
    EXPECT_EQ(world().balls.size(), 1u);
}

// ---- Trials, errors and the deadline ---------------------------------------------------------

TEST_F(ShotSearchFixture, ALevelZeroPlayerMissesByAtMostOneDegreeAndFiveHundredths)
{
    oneObjectBall({0, 0, -0.6f}, {0.3f, 0, 0.6f}, 0);
    float largestYaw = 0, largestStrength = 0;
    for (int i = 0; i < 12; ++i) {
        world().bestValue = ShotSearch::kNoValue;
        world().searchDeadline = frameClock().time + 100000;
        world().checkPlayerBallState(world().candidate);
        world().candidate.yaw = 0.1f * float(i);
        world().candidate.strength = i % 2 ? 0.49f : 0.02f;
        world().evaluateCandidate();
        const float yawError = world().bestShot.yaw - world().candidate.yaw;
        const float strengthError = world().bestShot.strength - world().candidate.strength;
        EXPECT_LE(std::fabs(yawError), kDegree);
        EXPECT_LE(std::fabs(strengthError), 0.05f + 1e-6f);
        EXPECT_GE(world().bestShot.strength, 0.0f);
        EXPECT_LE(world().bestShot.strength, 0.5f);
        largestYaw = std::max(largestYaw, std::fabs(yawError));
        largestStrength = std::max(largestStrength, std::fabs(strengthError));
    }
    EXPECT_GT(largestYaw, 0.2f * kDegree);
    EXPECT_GT(largestStrength, 0.01f);
}

TEST_F(ShotSearchFixture, ATrialThatWinsTheRackEndsTheSearchHalfASecondLater)
{
    // Ball 9 a hand's width in front of the corner pocket at (+w, +l), the cue ball behind it on
    // the diagonal: a straight pot.
    const CVector3f pocket = kPocketCentres[5];
    const CVector3f toPocket = CVector3f{pocket.x, 0, pocket.z} * (1.0f / std::hypot(pocket.x, pocket.z));
    const CVector3f object = pocket - toPocket * 0.25f;
    const CVector3f cue = pocket - toPocket * 0.7f;
    oneObjectBall(cue, object, 2);
    world().bestValue = ShotSearch::kNoValue;
    const uint32_t now = frameClock().time;
    world().searchDeadline = now + ShotSearch::kTimeBudget;
    world().checkPlayerBallState(world().candidate);
    world().candidate.yaw = std::atan2(toPocket.x, toPocket.z);
    world().candidate.strength = 0.2f;
    world().candidate.spinX = world().candidate.spinY = 0;
    world().candidate.pitch = 0;
    EXPECT_FALSE(world().evaluateCandidate());
    ASSERT_EQ(world().bestValue, JGame_9Ball::kWinningValue);
    EXPECT_EQ(world().searchDeadline, now + ShotSearch::kEarlyStop);
    // A second winner does not move the deadline again.
    frameClock().advance(300);
    world().bestValue = JGame_9Ball::kWinningValue - 1;
    world().evaluateCandidate();
    EXPECT_EQ(world().searchDeadline, now + ShotSearch::kEarlyStop);
    frameClock().advance(201);
    EXPECT_TRUE(world().evaluateCandidate());
    // Nothing of the table moved.
    EXPECT_NEAR(findBall(9)->getPosition().z, object.z, 1e-5f);
}

TEST_F(ShotSearchFixture, ALevelFourPlayerFindsAndPlaysThePot)
{
    const CVector3f pocket = kPocketCentres[5];
    const CVector3f toPocket = CVector3f{pocket.x, 0, pocket.z} * (1.0f / std::hypot(pocket.x, pocket.z));
    oneObjectBall(pocket - toPocket * 0.8f, pocket - toPocket * 0.3f, 4);
    const int slices = thinkUntilDone();
    ASSERT_TRUE(world().searchDone);
    EXPECT_GT(slices, 1);
    EXPECT_GT(world().bestValue, 0);
    ASSERT_EQ(world().bestShot.cueBall, findBall(0));
    // Nothing moved while it thought.
    EXPECT_NEAR(findBall(9)->getPosition().z, (pocket - toPocket * 0.3f).z, 1e-5f);

    world().shot = world().bestShot;
    ASSERT_TRUE(world().strike());
    for (int frame = 0; frame < 2000 && world().state == kStateShotRunning; ++frame)
        nineBall->stepShot(20);
    EXPECT_EQ(world().state, kStateAiming);
    // Ball 9 pocketed without a foul: the rack is won (and the balls racked again).
    const int32_t striker = world().strikerIndex;
    EXPECT_EQ(nineBall->getScores()[size_t(striker)].wins, 1);
    EXPECT_EQ(findBallClass(9)->pocketedStamp, shotNumber - 1);
}

// ---- Ball in hand ------------------------------------------------------------------------------

TEST_F(ShotSearchFixture, TheCueBallInHandGoesToAFreeSpotOfTheMode)
{
    for (int32_t mode : {1, 2, 3}) {
        SCOPED_TRACE(mode);
        for (uint32_t seed : {1u, 2u}) {
            oneObjectBall({0.2f, 0, 0.1f}, {-0.3f, 0, 0.8f});
            findBall(1)->createNode(CMatrix::translation(0.1f, r(), -0.7f));
            seedRandom(seed);
            world().ballInHandMode = mode;
            ASSERT_TRUE(world().placeCueBallInHand());
            const CVector3f p = findBall(0)->getPosition();
            const CVector3f front = world().getMarkPosition("front");
            EXPECT_TRUE(findBall(0)->isCurrentPositionFree());
            EXPECT_TRUE(world().findFreeBallPosition(p));
            if (mode >= 2) {
                EXPECT_LE(p.z, front.z + 1e-5f);
            }
            if (mode == 3) {
                EXPECT_LE(std::hypot(p.x - front.x, p.z - front.z), ShotSearch::kHalfDiscRadius + 1e-4f);
            }
            EXPECT_TRUE(isRealPlay());
            JGame::destroyAll();
            nineBall = nullptr;
            setCurrentGame(nullptr);
        }
    }
}

TEST_F(ShotSearchFixture, TheGridsOfTheBallInHandModes)
{
    oneObjectBall({0.2f, 0, 0.1f}, {-0.3f, 0, 0.8f});
    const float R = r();
    const CVector3f front = world().getMarkPosition("front");
    const CBoundingBoxf& cloth = world().clothBox;
    for (int32_t mode : {1, 2, 3}) {
        SCOPED_TRACE(mode);
        const std::vector<CVector3f> spots = world().placementGrid(mode);
        ASSERT_FALSE(spots.empty());
        float lowestZ = 1e9f, highestZ = -1e9f;
        for (const CVector3f& p : spots) {
            EXPECT_FLOAT_EQ(p.y, R);
            lowestZ = std::min(lowestZ, p.z);
            highestZ = std::max(highestZ, p.z);
            if (mode == 3) {
                EXPECT_LE(std::hypot(p.x - front.x, p.z - front.z), ShotSearch::kHalfDiscRadius + 1e-5f);
            } else {
                EXPECT_GE(p.x, cloth.min.x - 1e-5f);
                EXPECT_LE(p.x, cloth.max.x + 1e-5f);
            }
        }
        const float top = mode == 1 ? cloth.max.z : front.z;
        const float bottom = mode == 3 ? front.z - ShotSearch::kHalfDiscRadius : cloth.min.z;
        EXPECT_NEAR(lowestZ, bottom, 1e-5f);
        EXPECT_LE(highestZ, top + 1e-5f);
        EXPECT_GT(highestZ, top - R);
    }
    // Mode 3: a row every radius, the widest (through the mark) 2 * 0.292 / r + 1 spots.
    const std::vector<CVector3f> disc = world().placementGrid(3);
    const size_t rows = size_t(std::floor(ShotSearch::kHalfDiscRadius / R + 1e-4f)) + 1;
    std::set<float> zs;
    size_t widest = 0;
    for (const CVector3f& p : disc)
        zs.insert(p.z);
    EXPECT_EQ(zs.size(), rows);
    for (float z : zs)
        widest = std::max<size_t>(widest, size_t(std::count_if(disc.begin(), disc.end(),
                                                               [z](const CVector3f& p) { return p.z == z; })));
    EXPECT_EQ(widest, size_t(std::floor(2 * ShotSearch::kHalfDiscRadius / R + 1e-4f)) + 1);
}

TEST_F(ShotSearchFixture, WithNoFreeSpotTheCueBallStays)
{
    oneObjectBall({0.2f, 0, 0.1f}, {-0.3f, 0, 0.8f});
    world().ballInHandMode = 1;
    world().clothBox = CBoundingBoxf{{5, 0, 5}, {5.2f, 0, 5.2f}}; // no cloth under the grid
    EXPECT_FALSE(world().placeCueBallInHand());
    EXPECT_NEAR(findBall(0)->getPosition().x, 0.2f, 1e-6f);
    EXPECT_NEAR(findBall(0)->getPosition().z, 0.1f, 1e-6f);
}

TEST_F(ShotSearchFixture, ModeThreeSearchPlacesTheCueBallInTheHalfDisc)
{
    oneObjectBall({0.2f, 0, 0.1f}, {-0.3f, 0, 0.8f}, 4);
    world().ballInHandMode = 3;
    world().think(true);
    world().think(false);
    const CVector3f p = findBall(0)->getPosition();
    const CVector3f front = world().getMarkPosition("front");
    EXPECT_LE(p.z, front.z + 1e-5f);
    EXPECT_LE(std::hypot(p.x - front.x, p.z - front.z), ShotSearch::kHalfDiscRadius + 1e-4f);
}

// ---- Nothing to strike -------------------------------------------------------------------------

TEST_F(ShotSearchFixture, AnEmptyCueBallSetEndsTheSearchWithNoShotAndTheStrikeRefusesIt)
{
    JGame_9Ball& game = oneObjectBall({0, 0, -0.6f}, {0, 0, 0.6f});
    game.cueBalls.clear();
    world().bestShot.cueBall = findBall(0); // a stale record of an earlier turn
    const int32_t trials = trialCounter;
    world().think(true);
    world().think(false);
    EXPECT_TRUE(world().searchDone);
    EXPECT_EQ(trialCounter, trials);
    EXPECT_FALSE(world().bestShot.cueBall);
    EXPECT_EQ(world().bestValue, ShotSearch::kNoValue);

    recorder.clear();
    world().shot = world().bestShot;
    EXPECT_FALSE(world().strike());
    EXPECT_FALSE(world().strikeAndSend());
    EXPECT_EQ(world().state, kStateNotInitialised);
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"log Strike refused: the hit record names no cue ball",
                                                      "log Strike refused: the hit record names no cue ball"}));
    EXPECT_NEAR(findBall(0)->getPosition().z, -0.6f, 1e-6f);
}

TEST_F(ShotSearchFixture, TheTurnsRecordStartsFromTheGamesSets)
{
    JGame_9Ball& game = oneObjectBall({0, 0, -0.6f}, {0, 0, 0.6f});
    world().cameraYaw = 1.0f;
    CHitParams record;
    const uint64_t draws = randomDrawCount();
    world().checkPlayerBallState(record);
    EXPECT_EQ(randomDrawCount(), draws + 1);
    EXPECT_EQ(record.cueBall, findBall(0));
    EXPECT_EQ(record.targetClass, findBallClass(9));
    EXPECT_FALSE(record.targetPocket);
    EXPECT_NEAR(record.yaw, 1.0f, 16384 * 0.0000010652969f);
    EXPECT_FLOAT_EQ(record.pitch, kDegree);
    EXPECT_EQ(record.spinX, 0);
    EXPECT_EQ(record.spinY, 0);
    EXPECT_FLOAT_EQ(record.strength, 0.15f);
    game.cueBalls.clear();
    game.targetClasses.clear();
    world().checkPlayerBallState(record);
    EXPECT_FALSE(record.cueBall);
    EXPECT_FALSE(record.targetClass);
}

} // namespace
