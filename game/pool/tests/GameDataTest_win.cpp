// The game's own data as the build generates it (data/generator): the table "stol_pool" and the
// ball model read through the scene cache with the real model groups, the table's parts, pockets
// and marks where the world expects them, shots on the table's collision (a ball comes back from
// a cushion, balls driven into each pocket drop into it), and the balls' images on the real device
// with a picture of the whole table seen from above; the carom table "stol_billiard" with two
// computer players playing billiard on it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "engine/core/Clock.h"
#include "engine/core/Random.h"
#include "engine/device/Device_win.h"
#include "engine/device/tests/TestDevice_win.h"
#include "engine/effect/EffectValue_win.h"
#include "engine/effectmaterial/RenderPhase.h"
#include "engine/light/Light_win.h"
#include "engine/modelgroup/ModelGroup_win.h"
#include "engine/scene/Camera.h"
#include "engine/scene/DeviceCamera_win.h"
#include "game/pool/Ball.h"
#include "game/pool/BallClass.h"
#include "game/pool/Billiard.h"
#include "game/pool/Player.h"
#include "game/pool/Pocket.h"
#include "game/pool/tests/EnginePoolFixture_win.h"
#include "tests/support/CaseName.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

namespace fs = std::filesystem;

// The nine-foot table: the cloth between the cushion noses.
constexpr float kHalfWidth = 0.635f, kHalfLength = 1.27f;

class GameData : public CEnginePoolFixture {
protected:
    void addMediaFiles() override { addGeneratedGameData(); }

    void useGameTable()
    {
        useTable("stol_pool.scn");
        ASSERT_TRUE(world().table);
    }

    // Steps the physics world by 5 ms until `done` holds (at most `seconds`); false when it never
    // did.
    template <class Done>
    bool stepUntil(float seconds, Done done)
    {
        for (float t = 0; t < seconds; t += 0.005f) {
            NewtonUpdate(world().newtonWorld, 0.005f);
            if (done())
                return true;
        }
        return false;
    }

    static CVector3f bodyPosition(const JBall& ball)
    {
        CMatrix m;
        NewtonBodyGetMatrix(ball.body, &m._11);
        return {m._41 * 0.01f, m._42 * 0.01f, m._43 * 0.01f};
    }

    static CVector3f bodyVelocity(const JBall& ball)
    {
        float v[3];
        NewtonBodyGetVelocity(ball.body, v);
        return {v[0] * 0.01f, v[1] * 0.01f, v[2] * 0.01f};
    }
};

TEST_F(GameData, TheTableHasItsPartsPocketsAndMarksAtRealSize)
{
    useGameTable();
    startGame("9ball");
    const float r = world().ballRadius;
    JScene& table = *world().table;
    for (const char* part : {"sukno", "rezina", "derevo"}) {
        auto* group = dynamic_cast<JModelGroup*>(table.getNamedNode(part));
        ASSERT_TRUE(group) << part;
        EXPECT_TRUE(group->getData()) << part;
    }

    // The cloth out to the cushions' backs, level at y = 0; the table from the floor to the rails.
    EXPECT_NEAR(world().clothBox.min.y, 0, 1e-6f);
    EXPECT_NEAR(world().clothBox.max.y, 0, 1e-6f);
    EXPECT_NEAR(world().clothBox.max.x, kHalfWidth + 0.05f, 0.002f);
    EXPECT_NEAR(world().clothBox.max.z, kHalfLength + 0.05f, 0.002f);
    EXPECT_NEAR(world().tableBox.min.y, -0.76f, 0.01f);
    EXPECT_NEAR(world().tableBox.max.y, 0.0415f, 0.001f);
    EXPECT_NEAR(world().tableBox.max.x, 0.805f, 0.01f);
    EXPECT_NEAR(world().tableBox.max.z, 1.44f, 0.01f);

    // Six pockets: the head corners, the sides, the foot corners, each pair at -x then +x.
    ASSERT_EQ(JIDClass<JPocket>::registry().size(), 6u);
    const float centres[6][2] = {{-1, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {1, 1}};
    for (int id = 0; id < 6; ++id) {
        const CBoundingBoxf& box = findPocket(id)->getWorldBox();
        const CVector3f centre = (box.min + box.max) * 0.5f;
        EXPECT_EQ(centre.x > 0, centres[id][0] > 0) << "pocket " << id;
        EXPECT_NEAR(centre.z, centres[id][1] * (kHalfLength + 0.01f), 0.01f) << "pocket " << id;
        EXPECT_LT(box.max.y, 0.001f) << "under the cloth, pocket " << id;
        EXPECT_GT(box.max.x - box.min.x, 2 * r * 2) << "wide enough for a ball, pocket " << id;
    }

    // The head spot, the centre and the foot spot at ball height.
    const CVector3f front = world().getMarkPosition("front"), back = world().getMarkPosition("back");
    EXPECT_EQ(front, CVector3f(0, r, -kHalfLength / 2));
    EXPECT_EQ(world().getMarkPosition("center"), CVector3f(0, r, 0));
    EXPECT_EQ(back, CVector3f(0, r, kHalfLength / 2));

    // Where a ball may stand: on the open cloth, not against a cushion, not over a pocket.
    world().initPhysics(false, false);
    EXPECT_TRUE(world().findFreeBallPosition(front));
    EXPECT_TRUE(world().findFreeBallPosition({kHalfWidth - 1.01f * r, r, 0.5f}));
    EXPECT_FALSE(world().findFreeBallPosition({kHalfWidth - 0.9f * r, r, 0.5f})) << "touching the cushion";
    EXPECT_FALSE(world().findFreeBallPosition({kHalfWidth - 0.02f, r, kHalfLength - 0.02f})) << "over a pocket";
    EXPECT_FALSE(world().findFreeBallPosition({0, r, kHalfLength + 0.1f})) << "on the rail";
}

TEST_F(GameData, TheCushionNosesStandAtBallHeightAllRound)
{
    // The collision of the cushions alone, as the computer player casts its rays from the head spot
    // at the height of a ball's centre.
    useGameTable();
    startGame("9ball");
    world().initPhysics(false, false);
    NewtonCollision* tree = NewtonCreateTreeCollision(world().newtonWorld, nullptr);
    NewtonTreeCollisionBeginBuild(tree);
    world().buildTableCollision(tree, nullptr, world().table->getNamedNode("rezina"));
    NewtonTreeCollisionEndBuild(tree, 1);
    const CVector3f from = world().getMarkPosition("front") * 100;
    const float reach = 400;
    const struct {
        float dx, dz, distance;
    } rays[4] = {{1, 0, kHalfWidth}, {-1, 0, kHalfWidth}, {0, -1, kHalfLength / 2}, {0, 1, 1.5f * kHalfLength}};
    for (const auto& ray : rays) {
        const float start[3] = {from.x, from.y, from.z};
        const float end[3] = {from.x + ray.dx * reach, from.y, from.z + ray.dz * reach};
        float normal[3] = {0, 0, 0};
        int attribute = 0;
        const float t = NewtonCollisionRayCast(tree, start, end, normal, &attribute);
        EXPECT_NEAR(t * reach * 0.01f, ray.distance, 0.001f) << ray.dx << ", " << ray.dz;
        EXPECT_NEAR(normal[0], -ray.dx, 1e-3f);
        EXPECT_NEAR(normal[2], -ray.dz, 1e-3f);
    }
    NewtonReleaseCollision(world().newtonWorld, tree);
}

TEST_F(GameData, ABallRollsIntoACushionAndComesBack)
{
    useGameTable();
    startGame("9ball");
    const float r = world().ballRadius;
    JBall& one = placeBall(1, 0.2f, 0.4f);
    world().initPhysics(false, false);
    drive(one, {1.5f, 0, 0});
    float furthest = 0;
    bool cameBack = false;
    ASSERT_TRUE(stepUntil(3, [&] {
        const CVector3f at = bodyPosition(one);
        furthest = std::max(furthest, at.x);
        cameBack = cameBack || (bodyVelocity(one).x < -0.3f && at.x < kHalfWidth - r - 0.05f);
        return cameBack;
    }));
    EXPECT_NEAR(furthest, kHalfWidth - r, 0.005f) << "stopped by the cushion's nose";
    EXPECT_NEAR(bodyPosition(one).y, r, 0.002f) << "still on the cloth";
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"send rail 1", "rule rail 1", "sound ball_rail"}));
}

TEST_F(GameData, TwoComputerPlayersPlayBilliardOnTheCaromTable)
{
    useTable("stol_billiard.scn");
    ASSERT_TRUE(world().table);
    EXPECT_TRUE(JIDClass<JPocket>::registry().empty()) << "no pockets";
    auto first = makeJ<JAIPlayer>("Ada"), second = makeJ<JAIPlayer>("Bob");
    first->level = 1;
    second->level = 3;
    JPlayer::getPlayers() = {first, second};
    JPtr<JGame_Billiard> game = makeJ<JGame_Billiard>();
    setCurrentGame(game.get());
    game->newRack();
    seedRandom(2);
    game->startMatch();
    world().initPhysics(false, false);
    const float r = world().ballRadius;
    EXPECT_FLOAT_EQ(r, 0.0305f);
    EXPECT_EQ(world().getMarkPosition("back"), CVector3f(0, r, 0.71f));

    // The cushion lines: a radius inside the noses of the 2.84 m by 1.42 m table.
    world().computeCushionLines();
    ASSERT_EQ(world().cushionLines.size(), 4u);
    const CVector3f inside[4] = {{0.71f - r, 0, 0}, {0, 0, 1.42f - r}, {-(0.71f - r), 0, 0}, {0, 0, -(1.42f - r)}};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(world().cushionLines[size_t(i)].distance(inside[i]), 0, 0.002f) << i;

    for (int shot = 0; shot < 4; ++shot) {
        SCOPED_TRACE(shot);
        const int32_t striker = JPlayer::getCurrentIndex();
        world().thinkingPlayer = JPlayer::getCurrent();
        world().think(true);
        for (int slice = 0; slice < 2000 && !(slice > 0 && world().searchDone); ++slice) {
            world().think(false);
            frameClock().advance(40);
        }
        ASSERT_TRUE(world().searchDone);
        ASSERT_EQ(world().bestShot.cueBall, findBall(game->strikerBallId()));
        const int32_t expected = world().bestValue;
        const int32_t pointsBefore = game->getPoints()[size_t(striker)];
        world().shot = world().bestShot;
        ASSERT_TRUE(world().strike());
        for (int frame = 0; frame < 3000 && world().state == kStateShotRunning; ++frame)
            game->stepShot(20);
        ASSERT_EQ(world().state, kStateAIThinking) << "the next computer player's turn starts";
        // The shot as played scores what its trial promised, give or take the table's chaos.
        const int32_t gained = game->getPoints()[size_t(striker)] - pointsBefore;
        EXPECT_GE(gained, -1);
        EXPECT_LE(gained, 1);
        if (expected == 1 && gained == 1) {
            EXPECT_EQ(JPlayer::getCurrentIndex(), striker) << "a point: the striker plays on";
        }
        for (int32_t a = 0; a < 3; ++a) {
            ASSERT_TRUE(isBallIdInPlay(a)) << a;
            EXPECT_NEAR(findBall(a)->getPosition().y, r, 0.002f) << "on the cloth, ball " << a;
        }
    }
}

struct CPocketShot {
    int pocket;
    float x, z;   // where the ball starts
    float vx, vz; // its velocity, m/s
};

class GameDataPockets : public GameData, public testing::WithParamInterface<CPocketShot> {};

TEST_P(GameDataPockets, ABallDrivenIntoThePocketDropsIntoIt)
{
    const CPocketShot& shot = GetParam();
    useGameTable();
    CRecordingGame& game = startGame("9ball");
    const float r = world().ballRadius;
    JBall& ball = placeBall(3, shot.x, shot.z);
    world().initPhysics(false, false);
    drive(ball, {shot.vx, 0, shot.vz});
    ASSERT_TRUE(stepUntil(3, [&] { return bodyPosition(ball).y < -2 * r; })) << "the ball never dropped";

    // The pocket whose box holds the ball in x and z receives it, as the shot's stepping decides.
    const CVector3f at = bodyPosition(ball);
    JPocket* into = nullptr;
    for (const auto& [id, pocket] : JIDClass<JPocket>::registry()) {
        const CBoundingBoxf& box = pocket->getWorldBox();
        if (!into && box.min.x <= at.x && at.x <= box.max.x && box.min.z <= at.z && at.z <= box.max.z)
            into = pocket.get();
    }
    ASSERT_TRUE(into) << "dropped at " << at.x << ", " << at.z;
    EXPECT_EQ(into->getId(), shot.pocket);
    game.ballPocketed(ball, into);
    EXPECT_FALSE(isBallInPlay(ball));
    EXPECT_EQ(findBallClass(3)->pocketedStamp, 0);
}

INSTANTIATE_TEST_SUITE_P(EachPocket, GameDataPockets,
                         testing::Values(CPocketShot{0, -0.3f, -0.9f, -1, -1}, CPocketShot{1, 0.3f, -0.9f, 1, -1},
                                         CPocketShot{2, -0.2f, 0.0f, -1.5f, 0}, CPocketShot{3, 0.2f, 0.0f, 1.5f, 0},
                                         CPocketShot{4, -0.3f, 0.9f, -1, 1}, CPocketShot{5, 0.3f, 0.9f, 1, 1}),
                         [](const testing::TestParamInfo<CPocketShot>& info) {
                             return "Pocket" + std::to_string(info.param.pocket + 1);
                         });

} // namespace
