// The strike and the running of a shot on the test table and the real physics layer: the cue
// ball's motion from the hit record, the adaptive sub-steps with the events of every ball, the
// network drain between sub-steps, and trial shots that leave real play untouched.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/Random.h"
#include "game/pool/Player.h"
#include "game/pool/ShotLimits.h"
#include "game/pool/tests/FakePeer.h"
#include "game/pool/tests/PoolFixture.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

class Shot : public CPoolFixture {
protected:
    void SetUp() override
    {
        CPoolFixture::SetUp();
        JPlayer::getPlayers() = {makeJ<JLocalPlayer>("Anna"), makeJ<JLocalPlayer>("Bert")};
        useTestTable();
        game = &startGame("9ball");
        r = world().ballRadius;
    }

    // A hit of the cue ball (ball 0, placed at the origin's side) with the given cue and tip.
    CHitParams hit(float strength, float spinX = 0, float spinY = 0, float pitch = 0, float yaw = 0)
    {
        return hitRecord(findBall(0), strength, spinX, spinY, pitch, yaw);
    }

    // The ball speed of a centre hit with cue speed s.
    float centreSpeed(float s) { return 2 * s / (1 + world().ballMass / world().cueMass); }

    // Starts real play of the balls where they are: the physics world set up, the shot running.
    void startRealShot()
    {
        world().initPhysics(false, false);
        world().state = kStateShotRunning;
    }

    std::vector<std::string> centreLineEvents() const
    {
        std::vector<std::string> lines;
        for (const std::string& line : recorder.log)
            if (line.find("centerline") != std::string::npos)
                lines.push_back(line);
        return lines;
    }

    CRecordingGame* game = nullptr;
    float r = 0;
};

TEST_F(Shot, ComputeStrikeTable)
{
    placeBall(0, 0, 0.5f);
    struct CCase {
        const char* name;
        CHitParams hit;
        float speed; // expected |velocity|, or < 0 to skip
        bool spins;
    };
    const CCase cases[] = {
        {"centre hit", hit(0.2f), centreSpeed(2), false},
        {"strength 0.6 is cue speed 5", hit(0.6f), centreSpeed(5), false},
        {"strength 0.5 is cue speed 5", hit(0.5f), centreSpeed(5), false},
        {"side spin", hit(0.3f, 0.4f), 2 * 3 / (1 + world().ballMass / world().cueMass + 2.5f * 0.16f), true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t seed : {1u, 7u, 12345u}) {
            seedRandom(seed);
            const uint64_t draws = randomDrawCount();
            const auto result = world().computeStrike(c.hit);
            ASSERT_TRUE(result);
            EXPECT_EQ(randomDrawCount() - draws, 1u) << "one draw per strike";
            EXPECT_FALSE(result->miscue);
            EXPECT_NEAR(result->velocity.length(), c.speed, 1e-5f);
            EXPECT_NEAR(result->velocity.z, c.speed, 1e-5f) << "along the cue";
            EXPECT_EQ(result->angularVelocity.lengthSquared() > 0, c.spins);
        }
    }
    // Side spin: a tip to the right spins the ball about the vertical axis, at 2.5 d V / r.
    const auto spin = world().computeStrike(hit(0.3f, 0.4f));
    EXPECT_NEAR(std::fabs(spin->angularVelocity.y), 2.5f * 0.4f * spin->velocity.length() / r, 1e-3f);
    EXPECT_NEAR(spin->angularVelocity.x, 0, 1e-6f);
}

TEST_F(Shot, MiscueDrawAndOffsetsOffTheBall)
{
    placeBall(0, 0, 0.5f);
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        seedRandom(seed);
        EXPECT_FALSE(world().computeStrike(hit(0.3f, 0.55f))->miscue);
        seedRandom(seed);
        EXPECT_TRUE(world().computeStrike(hit(0.3f, 0.65f))->miscue);
        seedRandom(seed);
        EXPECT_TRUE(world().computeStrike(hit(0.3f, 0, -0.65f))->miscue);
    }
    // A miscue with spin squirts the ball sideways at a fifth of its speed, with less spin.
    seedRandom(3);
    const auto clean = world().computeStrike(hit(0.3f, 0.5f));
    seedRandom(3);
    const auto slip = world().computeStrike(hit(0.3f, 0.7f));
    ASSERT_TRUE(slip->miscue);
    const float full = 2 * 3 / (1 + world().ballMass / world().cueMass + 2.5f * 0.49f);
    EXPECT_NEAR(slip->velocity.length(), 0.2f * full, 1e-4f);
    EXPECT_NEAR(slip->angularVelocity.length(), 0.15f * 2.5f * 0.7f * full / r, 1e-2f);
    EXPECT_FALSE(clean->miscue);

    // An offset above 1 meets the rim: the same as an offset of 1 in that direction, finite.
    seedRandom(5);
    const auto rim = world().computeStrike(hit(0.3f, 0, 1));
    seedRandom(5);
    const auto beyond = world().computeStrike(hit(0.3f, 0, 3));
    ASSERT_TRUE(beyond);
    EXPECT_TRUE(std::isfinite(beyond->velocity.length()) && std::isfinite(beyond->angularVelocity.length()));
    EXPECT_EQ(beyond->velocity, rim->velocity);
    EXPECT_EQ(beyond->angularVelocity, rim->angularVelocity);
}

TEST_F(Shot, TheCueRaisedIsCorrectedInHeight)
{
    placeBall(0, 0, 0.5f);
    const float v = centreSpeed(3);
    // Turned by the pitch the cue points down into the cloth; the ball jumps by half of that.
    const auto raised = world().computeStrike(hit(0.3f, 0, 0, 0.3f));
    EXPECT_NEAR(raised->velocity.y, 0.5f * v * std::sin(0.3f), 1e-5f);
    EXPECT_NEAR(raised->velocity.z, v * std::cos(0.3f), 1e-5f);
    // A cue almost upright: the upward part would be most of the speed; it is dropped.
    const auto steep = world().computeStrike(hit(0.3f, 0, 0, 1.5f));
    EXPECT_EQ(steep->velocity.y, 0);
    // Yaw turns the cue about the vertical axis.
    const auto turned = world().computeStrike(hit(0.3f, 0, 0, 0, float(M_PI / 2)));
    EXPECT_NEAR(std::fabs(turned->velocity.x), v, 1e-5f);
    EXPECT_NEAR(turned->velocity.z, 0, 1e-5f);
}

TEST_F(Shot, AHitRecordWithANonFiniteValueIsRefused)
{
    placeBall(0, 0, 0.5f);
    world().initPhysics(false, false);
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (float value : bad) {
        for (int field = 0; field < 5; ++field) {
            CHitParams h = hit(0.3f);
            float* fields[] = {&h.yaw, &h.pitch, &h.spinX, &h.spinY, &h.strength};
            *fields[field] = value;
            const uint64_t draws = randomDrawCount();
            EXPECT_FALSE(world().computeStrike(h)) << field;
            world().shot = h;
            EXPECT_FALSE(world().strike()) << field;
            EXPECT_FALSE(world().strikeAndSend()) << field;
            EXPECT_EQ(randomDrawCount(), draws) << "nothing drawn";
        }
    }
    EXPECT_EQ(world().state, kStateNotInitialised);
    // No sound and nothing sent: only the refusals logged, one per strike.
    EXPECT_EQ(recorder.log, std::vector<std::string>(2 * 5 * 3, "log Strike refused: the hit record holds a value that "
                                                                "is not a finite number"));
    float v[3];
    NewtonBodyGetVelocity(findBall(0)->body, v);
    EXPECT_EQ(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 0.0f);
}

TEST_F(Shot, TheStrikeStartsTheShot)
{
    placeBall(0, 0, 0.5f);
    JPlayer::setCurrentIndex(1);
    world().strikeAllowed = true;
    struct CCase {
        float strength;
        const char* sound; // null: none
    };
    for (const CCase& c : {CCase{0.02f, nullptr}, CCase{0.3f, "sound Cue_Ball"}}) {
        recorder.clear();
        world().state = kStateAiming;
        world().shot = hit(c.strength);
        ASSERT_TRUE(world().strike());
        std::vector<std::string> expected;
        if (c.sound)
            expected.push_back(c.sound);
        expected.push_back("clear messages"); // the shot starts
        EXPECT_EQ(recorder.log, expected);
        EXPECT_EQ(world().state, kStateShotRunning);
        EXPECT_EQ(world().strikerIndex, 1);
        EXPECT_FALSE(world().strikeAllowed);
        EXPECT_EQ(getCurrentGame()->hitParams.strength, c.strength);
        float v[3];
        NewtonBodyGetVelocity(findBall(0)->body, v);
        EXPECT_NEAR(v[2], 100 * centreSpeed(10 * c.strength), 1e-3f);
    }
    if (!recorder.sounds.empty()) {
        EXPECT_NEAR(recorder.sounds[0].volume, 2.8f, 1e-5f);
    }
}

TEST_F(Shot, StillBallsRunOneStepAndEnd)
{
    placeBall(0, 0, 0.5f);
    placeBall(1, 0.2f, -0.5f);
    startRealShot();
    const int32_t steps = world().physicsStepCount;
    EXPECT_TRUE(game->stepSimulation(16));
    EXPECT_EQ(world().physicsStepCount, steps + 1);
    EXPECT_EQ(stepAccumulator, 0);
    EXPECT_TRUE(recorder.log.empty());

    // The other computer keeps stepping until the judging one ends the shot.
    world().striker = false;
    EXPECT_FALSE(game->stepSimulation(16));
    EXPECT_EQ(world().physicsStepCount, steps + 5) << "4 steps of 5 ms for 16 ms";
    EXPECT_EQ(stepAccumulator, -4) << "4 ms stepped ahead";
}

TEST_F(Shot, ACrossingCountsOnlyAfterASideWasSeen)
{
    JBall& onLine = placeBall(1, 0.3f, 0.002f);
    JBall& mover = placeBall(2, -0.2f, 0.2f);
    startRealShot();
    drive(mover, {0, 0, -1.0f});
    int frames = 0;
    while (!game->stepSimulation(16) && ++frames < 500) {
    }
    EXPECT_EQ(centreLineEvents(), (std::vector<std::string>{"send centerline 2", "rule centerline 2"}));
    EXPECT_EQ(onLine.side, 0) << "within the band nothing changes";
    EXPECT_EQ(mover.side, -1);
    EXPECT_LT(mover.getPosition().z, 0) << "the node follows its body";

    // A ball never seen on a side reports no crossing.
    recorder.clear();
    JBall& fresh = placeBall(3, -0.3f, 0);
    fresh.side = 0;
    startRealShot();
    drive(fresh, {0, 0, 1.0f});
    frames = 0;
    while (!game->stepSimulation(16) && ++frames < 500) {
    }
    EXPECT_EQ(fresh.side, 1);
    EXPECT_EQ(centreLineEvents(), std::vector<std::string>{}) << "it left the band on its first side";
}

TEST_F(Shot, RestingHeightsAndPockets)
{
    // (height in radii, ball reported off the table)
    for (const auto& [height, off] :
         {std::pair{1.005f, false}, std::pair{0.995f, false}, std::pair{1.02f, true}, std::pair{0.98f, true}}) {
        SCOPED_TRACE(height);
        recorder.clear();
        findBall(1)->createNode(CMatrix::translation(0.1f, height * r, 0.3f));
        startRealShot();
        EXPECT_TRUE(game->stepSimulation(16));
        EXPECT_EQ(recorder.log.size(), off ? 3u : 0u); // sound, message, rule
        if (off) {
            EXPECT_EQ(recorder.log.back(), "rule off table 1");
        }
    }

    // Below the cloth: the pocket whose box, in its own frame, holds the ball in x and z.
    JPocket* pocket = JIDClass<JPocket>::find(3);
    ASSERT_TRUE(pocket);
    const CBoundingBoxf& box = pocket->getWorldBox();
    const CVector3f centre = (box.min + box.max) * 0.5f;
    recorder.clear();
    findBall(2)->createNode(CMatrix::translation(centre.x, -3 * r, centre.z));
    findBall(3)->createNode(CMatrix::translation(0, -3 * r, 0));
    startRealShot();
    EXPECT_TRUE(game->stepSimulation(16));
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"sound Ball_Pit", "send pocket 2 3", "rule pocketed 2 3",
                                                      "sound Ball_Out", "send pocket 3 -1", "rule off table 3"}));
    EXPECT_FALSE(findBall(2)->getNode());
}

TEST_F(Shot, TheNetworkDrainBetweenSubSteps)
{
    placeBall(0, 0, 0.5f);
    JBall& mover = placeBall(1, 0.2f, -0.5f);

    // A drain that ends the shot (the other computer's synchronisation): stepping stops at once.
    int drains = 0;
    world().networkDrain = [&] {
        ++drains;
        EXPECT_FALSE(game->stepSimulation(16)) << "no stepping from within the drain";
        game->endShot();
        world().state = kStateAiming;
    };
    startRealShot();
    drive(mover, {0, 0, 1.0f});
    int32_t steps = world().physicsStepCount;
    EXPECT_FALSE(game->stepSimulation(100));
    EXPECT_EQ(drains, 1);
    EXPECT_EQ(world().physicsStepCount, steps + 1);
    EXPECT_EQ(stepAccumulator, 0);

    // A drain that strikes (a network session rebuilds the physics world): stepping stops too.
    drains = 0;
    world().peer = std::make_shared<Testing::CFakePeer>();
    world().networkDrain = [&] {
        ++drains;
        world().shot = hit(0.1f);
        world().strike();
    };
    startRealShot();
    drive(mover, {0, 0, 1.0f});
    const int32_t builds = world().physicsBuildCount;
    EXPECT_FALSE(game->stepSimulation(100));
    EXPECT_EQ(drains, 1);
    EXPECT_EQ(world().physicsBuildCount, builds + 1) << "rebuilt by the strike";
    EXPECT_EQ(stepAccumulator, 0);
    EXPECT_EQ(world().state, kStateShotRunning) << "the new shot runs";
    world().peer = nullptr;

    // Trials never drain.
    world().networkDrain = [&] { ++drains; };
    drains = 0;
    CHitParams result;
    game->simulateShot(hit(0.2f), result, 2200);
    EXPECT_EQ(drains, 0);
}

// Whatever speed a body holds (a state no strike gives, as a corrupted correction from the other
// computer could leave), a frame runs no more sub-steps than its milliseconds allow: none is shorter
// than the fastest ball a strike can give needs.
TEST_F(Shot, AFrameRunsBoundedSubStepsWhateverTheSpeeds)
{
    const CShotLimits limits = shotLimits(world());
    const float shortest = subStepFor(limits.fastest, limits);
    EXPECT_GE(std::lround(1000 * shortest), 1);
    EXPECT_EQ(subStepFor(0, limits), kMaxSubStep);
    EXPECT_EQ(subStepFor(1e30f, limits), shortest);
    EXPECT_EQ(subStepFor(std::numeric_limits<float>::quiet_NaN(), limits), shortest);
    EXPECT_EQ(subStepFor(std::numeric_limits<float>::infinity(), limits), shortest);

    placeBall(0, 0, 0.5f);
    JBall& mover = placeBall(1, 0.2f, -0.5f);
    // The computer that does not judge steps until the judge ends the shot: here the drain ends it
    // only after many more sub-steps than a frame may run.
    world().striker = false;
    int subSteps = 0;
    world().networkDrain = [&] {
        if (++subSteps == 10000)
            world().state = kStateAiming;
    };
    constexpr int32_t kFrame = 16;
    const int32_t bound = kFrame / int32_t(std::lround(1000 * shortest)) + 1;
    for (const float speed : {0.5f * limits.fastest, limits.fastest, 1e6f, 1e30f, std::numeric_limits<float>::max()}) {
        SCOPED_TRACE(speed);
        startRealShot();
        stepAccumulator = 0;
        subSteps = 0;
        const float v[3] = {0, 0, speed};
        NewtonBodySetVelocity(mover.body, v);
        NewtonWorldUnfreezeBody(world().newtonWorld, mover.body);
        EXPECT_FALSE(game->stepSimulation(kFrame));
        EXPECT_LE(subSteps, bound);
        EXPECT_EQ(world().state, kStateShotRunning);
    }
}

TEST_F(Shot, StepShotJudgesAtRest)
{
    placeBall(0, 0, 0.5f);
    startRealShot();
    const int32_t shot = shotNumber;
    game->stepShot(16);
    EXPECT_EQ(world().state, kStateAiming);
    EXPECT_EQ(shotNumber, shot + 1);
    // The other computer only ends its shot.
    world().striker = false;
    startRealShot();
    world().networkDrain = [&] { world().state = kStateAiming; };
    game->stepShot(16);
    EXPECT_EQ(world().state, kStateAiming);
    EXPECT_EQ(shotNumber, shot + 1);
}

TEST_F(Shot, ATrialLeavesRealPlayUntouchedAndRepeats)
{
    JBall& cue = placeBall(0, 0, 0.6f);
    placeBall(1, 0, 0.1f);
    placeBall(2, 0.03f, -0.05f);
    const std::vector<JPtr<JBall>> before = world().balls;
    const CMatrix cueAt = cue.getNode()->getTransform();
    const CHitParams h = hit(0.3f, 0.1f, 0.1f, 0, float(M_PI));

    struct CRun {
        int32_t value;
        CVector3f cueTrial;
        std::vector<std::string> log;
    };
    const auto run = [&](int32_t limit) {
        recorder.clear();
        seedRandom(99);
        CHitParams result;
        const int32_t value = game->simulateShot(h, result, limit);
        EXPECT_EQ(result.strength, h.strength);
        EXPECT_EQ(simulationSerial, -2);
        EXPECT_EQ(stepAccumulator, 0);
        return CRun{value, cue.trialPosition, recorder.log};
    };
    const CRun first = run(15000);
    EXPECT_EQ(trialCounter, 1);
    EXPECT_NE(first.cueTrial.z, 0.6f) << "the cue ball moved in the trial";
    EXPECT_FALSE(first.log.empty()) << "the rules heard of the trial";
    for (const std::string& line : first.log)
        EXPECT_EQ(line.rfind("rule ", 0), 0u) << line << ": only the rules";
    EXPECT_EQ(world().balls, before);
    EXPECT_EQ(cue.getNode()->getTransform(), cueAt);

    // A trial stopped at its limit leaves nothing owed: the next one repeats the first.
    run(100);
    const CRun again = run(15000);
    EXPECT_EQ(again.log, first.log);
    EXPECT_EQ(again.cueTrial, first.cueTrial);
    EXPECT_EQ(again.value, first.value);

    // A limit of 0 runs no step and still judges.
    const int32_t shot = shotNumber;
    run(0);
    EXPECT_EQ(world().physicsStepCount, 0);
    EXPECT_EQ(cue.trialPosition, CVector3f(0, r, 0.6f));
    EXPECT_EQ(shotNumber, shot + 1);
}

} // namespace
