// The aiming preview's points on the test table and the real physics layer: the fade of a trail,
// a shot without strength, and a cue ball aimed into a pocket whose trail stops there and turns red
// in the next frame, with the table, the sounds and the bodies left as they were.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Clock.h"
#include "engine/core/Random.h"
#include "game/pool/Player.h"
#include "game/pool/tests/PoolFixture.h"
#include "game/pool/tests/TestScenes.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

class Preview : public CPoolFixture {
protected:
    void SetUp() override
    {
        CPoolFixture::SetUp();
        JPlayer::getPlayers() = {makeJ<JLocalPlayer>("Anna")};
        useTestTable();
        game = &startGame("9ball");
        seedRandom(5);
    }

    CHitParams aim(float strength, float yaw)
    {
        CHitParams h;
        h.yaw = yaw;
        h.strength = strength;
        h.cueBall = findBall(0);
        return h;
    }

    JGame* game = nullptr;
};

TEST(PreviewFade, AlphaByTheStepsLeft)
{
    const struct {
        int32_t k;
        uint32_t alpha;
    } cases[] = {{399, 255}, {240, 255}, {160, 255}, {159, 253}, {80, 128}, {1, 2}, {0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(Trajectory::alphaOf(c.k), c.alpha) << c.k;
}

TEST_F(Preview, WithoutStrengthNothingMovesAndNoPointIsMade)
{
    placeBall(0, 0, -0.5f);
    placeBall(1, 0.2f, 0.3f);
    world().initPhysics(false, false);
    std::vector<CTrajectoryVertex> points{{1, 2, 3, 4}};
    const uint64_t draws = randomDrawCount();
    game->traceTrajectory(aim(0, 0), points);
    EXPECT_TRUE(points.empty());
    EXPECT_EQ(randomDrawCount(), draws + 1) << "the strike's one draw";
    EXPECT_TRUE(world().contactsMuted) << "left quiet";
    EXPECT_EQ(game->tracedBalls.size(), 2u);
}

TEST_F(Preview, ACueBallAimedIntoAPocketLeavesATrailThatStopsThereAndTurnsRed)
{
    // The cue ball 0.4 in front of the corner pocket at (+w, +l), aimed straight at it; ball 1
    // stands still elsewhere.
    const CVector3f pocket = kPocketCentres[5];
    const CVector3f toPocket = CVector3f{pocket.x, 0, pocket.z} * (1.0f / std::hypot(pocket.x, pocket.z));
    const CVector3f start = pocket - toPocket * 0.4f;
    JBall& cue = placeBall(0, start.x, start.z);
    placeBall(1, -0.3f, -0.6f);
    world().initPhysics(false, false);
    recorder.clear();
    const float r = world().ballRadius;
    const CHitParams hit = aim(0.1f, std::atan2(toPocket.x, toPocket.z));

    // Points of one ball: those not at ball 1's place.
    const auto trailOf = [&](const std::vector<CTrajectoryVertex>& points, bool cueBall) {
        std::vector<CTrajectoryVertex> trail;
        for (const CTrajectoryVertex& p : points)
            if ((std::hypot(p.x + 0.3f, p.z + 0.6f) > 0.01f) == cueBall)
                trail.push_back(p);
        return trail;
    };

    std::vector<CTrajectoryVertex> points;
    game->traceTrajectory(hit, points);
    const std::vector<CTrajectoryVertex> first = trailOf(points, true);
    ASSERT_GT(first.size(), 10u);
    EXPECT_LE(points.size(), 2u * 400u);
    // The trail runs towards the pocket and ends below the table, inside the pocket's hole.
    const CTrajectoryVertex& last = first.back();
    EXPECT_LT(last.y, -2 * r);
    const CBoundingBoxf& bag = JIDClass<JPocket>::find(5)->getWorldBox();
    EXPECT_TRUE(bag.min.x <= last.x && last.x <= bag.max.x && bag.min.z <= last.z && last.z <= bag.max.z)
        << last.x << " " << last.z;
    EXPECT_LT(std::hypot(last.x - pocket.x, last.z - pocket.z), 0.15f);
    for (size_t i = 0; i + 1 < first.size(); ++i)
        EXPECT_GE(first[i].y, -2 * r) << "only the last point is below the table";
    EXPECT_EQ(cue.previewStep, int32_t(frameClock().frameCount));
    EXPECT_NEAR(cue.previewPosition.y, last.y, 1e-6f);
    for (const CTrajectoryVertex& p : points) {
        EXPECT_EQ(p.colour & 0xFFFFFF, 0xFFFFFFu) << "white in the first frame";
        EXPECT_EQ(p.colour >> 24, 255u) << "a short trail does not fade";
    }
    EXPECT_FALSE(trailOf(points, false).empty()) << "the still ball's points";

    // Nothing of the table changed: the nodes, the bodies at rest at them, no sound, no message.
    EXPECT_TRUE(recorder.log.empty());
    EXPECT_NEAR(cue.getPosition().x, start.x, 1e-6f);
    EXPECT_NEAR(cue.getPosition().z, start.z, 1e-6f);
    CMatrix m;
    NewtonBodyGetMatrix(cue.body, &m._11);
    EXPECT_NEAR(m._43 * 0.01f, start.z, 1e-5f);
    EXPECT_TRUE(isBallInPlay(cue));

    // The next frame: the same trail, red; the still ball white.
    frameClock().advance(16);
    std::vector<CTrajectoryVertex> again;
    game->traceTrajectory(hit, again);
    const std::vector<CTrajectoryVertex> second = trailOf(again, true);
    ASSERT_FALSE(second.empty());
    for (const CTrajectoryVertex& p : second)
        EXPECT_EQ(p.colour & 0xFFFFFF, 0xFF0000u);
    for (const CTrajectoryVertex& p : trailOf(again, false))
        EXPECT_EQ(p.colour & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_LT(second.back().y, -2 * r);

    // Two frames later it is white again (its trail ended in the frame before, not the one before
    // that): the previous preview's drop is what counts.
    frameClock().advance(16);
    frameClock().advance(16);
    cue.previewStep = int32_t(frameClock().frameCount) - 2;
    game->traceTrajectory(hit, again);
    for (const CTrajectoryVertex& p : trailOf(again, true))
        EXPECT_EQ(p.colour & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(Preview, ALongTrailFadesOverItsLastSteps)
{
    // A strong shot along the table: more than 240 steps, so the last points fade.
    placeBall(0, 0.1f, -1.0f);
    world().initPhysics(false, false);
    std::vector<CTrajectoryVertex> points;
    game->traceTrajectory(aim(0.5f, 0.05f), points);
    ASSERT_EQ(points.size(), 400u) << "one ball, every step";
    EXPECT_EQ(points[239].colour >> 24, 255u) << "k = 160";
    EXPECT_EQ(points[240].colour >> 24, 253u) << "k = 159: the first below";
    EXPECT_EQ(points[399].colour >> 24, 0u);
    for (size_t i = 1; i < points.size(); ++i)
        EXPECT_LE(points[i].colour >> 24, points[i - 1].colour >> 24);
}

} // namespace
