// A shot on the test table read from its scene file (through the scene cache with the real model
// groups on Windows): three balls of "9ball", one driven into a cushion and into another ball.
// The contact effects report one rail hit and one touch (lower class first) with their sounds, the
// quiet state only counts contacts, a trial shot reaches the rules without sound or message, and
// the game and ball states of the table after the shot save and load back.
#include <gtest/gtest.h>

#include "game/pool/Player.h"
#include "game/pool/tests/PoolFixture.h"
#include "game/pool/tests/TestScenes.h"

#ifdef _WIN32
#include "game/pool/tests/EnginePoolFixture_win.h"
using ShotDemo = Tk3D::Testing::CEnginePoolFixture;
#else
using ShotDemo = Tk3D::Testing::CPoolFixture;
#endif

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

// Puts every ball in play where its body is now, as the shot's stepping moves the nodes.
void moveNodesToBodies(JWorld& world)
{
    for (const JPtr<JBall>& ball : world.balls) {
        CMatrix m;
        NewtonBodyGetMatrix(ball->body, &m._11);
        m._41 *= 0.01f;
        m._42 *= 0.01f;
        m._43 *= 0.01f;
        ball->getNode()->setTransform(m);
    }
}

std::vector<uint8_t> tableState(const JGame& game)
{
    CByteWriter out;
    game.save(out);
    for (const auto& [id, ball] : JIDClass<JBall>::registry())
        ball->writeState(out);
    return out.take();
}

} // namespace

TEST_F(ShotDemo, ARailHitAndATouchWithTheirSoundsThenQuietThenTrial)
{
    // The effect's strongest normal speed when its sound plays.
    std::vector<float> speeds;
    recorder.onSound = [&](const Testing::CEffectsRecorder::CSound& sound) {
        JContactEffect& effect = sound.name == "ball_rail" ? *world().ballRailContact : *world().ballBallContact;
        speeds.push_back(effect.maxNormalSpeed);
    };

    JPlayer::getPlayers() = {makeJ<JLocalPlayer>("Anna"), makeJ<JLocalPlayer>("Bert")};
    useTestTable();
    CRecordingGame& game = startGame("9ball");
    const float r = world().ballRadius;
    // Ball 2 rolls to the side cushion, comes back and hits ball 1; the cue ball rests aside.
    placeBall(0, -0.3f, -0.6f);
    JBall& one = placeBall(1, 0.2f, 0.5f);
    JBall& two = placeBall(2, 0.45f, 0.5f);
    const auto shoot = [&] {
        world().initPhysics(false, false);
        drive(two, {1.0f, 0, 0});
        runUntilRest();
    };
    shoot();
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"send rail 2", "rule rail 2", "sound ball_rail", "send touch 1 2",
                                                      "rule touch 1 2", "sound ball_ball"}));
    ASSERT_EQ(recorder.sounds.size(), 2u);
    EXPECT_FLOAT_EQ(recorder.sounds[0].volume, 0.4f * (speeds[0] - 0.01f));
    EXPECT_GT(speeds[0], 0.5f);
    EXPECT_NEAR(recorder.sounds[0].at.x, kTableHalfWidth, 0.01f) << "at the cushion";
    EXPECT_NEAR(recorder.sounds[1].at.y, r, 0.01f) << "between the balls";
    EXPECT_EQ(findBallClass(2)->railStamp, 0);
    EXPECT_EQ(findBallClass(1)->touched.count(findBallClass(2).get()), 1u);

    // The game and ball states of the table after the shot save and load back.
    moveNodesToBodies(world());
    EXPECT_LT(one.getPosition().x, 0.19f) << "ball 1 was hit";
    EXPECT_GT(one.getPosition().x, -kTableHalfWidth + 0.1f) << "and did not reach the far cushion";
    JPlayer::setCurrentIndex(1);
    game.cueBalls = {findBall(0)};
    game.targetClasses = {findBallClass(1)};
    const std::vector<uint8_t> saved = tableState(game);
    two.removeBody();
    one.createNode(CMatrix::translation(0, r, 0));
    game.cueBalls = {findBall(1)};
    JPlayer::setCurrentIndex(0);
    CByteReader in(saved);
    game.load(in);
    for (const auto& [id, ball] : JIDClass<JBall>::registry())
        ball->applyUpdate(in);
    EXPECT_TRUE(in.atEnd());
    EXPECT_EQ(tableState(game), saved);
    EXPECT_EQ(world().balls.size(), 3u);

    // The quiet state: the same shot only counts contacts.
    one.createNode(CMatrix::translation(0.2f, r, 0.5f));
    two.createNode(CMatrix::translation(0.45f, r, 0.5f));
    recorder.clear();
    world().initPhysics(true, false);
    const int32_t before = world().contactCount;
    drive(two, {1.0f, 0, 0});
    runUntilRest();
    EXPECT_TRUE(recorder.log.empty());
    EXPECT_GT(world().contactCount, before);

    // A trial shot: the rules hear of it, nothing sounds and nothing is sent.
    simulationSerial = 1;
    findBallClass(1)->touched.clear();
    shoot();
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"rule rail 2", "rule touch 1 2"}));
}
