/*
 * Builds a complete match in memory. Scene and script files go into the resource store first, then
 * the world, players and game are made, with one ball per class. The current game, players,
 * resources and registries are shared static state, so the destructor must clear them before
 * another match is set up.
 */
#include "game/pool/tests/TestMatch.h"

#include <cmath>
#include <string>

#include "engine/core/Random.h"
#include "engine/scenefile/SceneBuild.h"
#include "game/pool/NineBall.h"
#include "game/pool/Player.h"
#include "game/pool/tests/TestScenes.h"

namespace Tk3D::Testing {

CTestMatch::CTestMatch(int classCount, int playerCount)
{
    data.addFile("stol_test.scn", "Models", writeTableScene());
    data.addFile("ball.scn", "Models", writeBallScene());
    // Each class is named by its number: a classCount of 2 adds " class 0 class 1".
    std::string script = "Balls { mass 0.17 radius 0.028575 classes { model ball.scn";
    for (int i = 0; i < classCount; ++i)
        script += " class " + std::to_string(i);
    script += " } } cue { length 1.45 mass 0.5 } Table stol_test";
    data.addFile("match.txt", "scripts", script);
    setGameResources(&data);

    world = makeJ<JWorld>();
    world->createContactEffects();
    world->setTableScene(data.openScene("stol_test.scn", "Models").get());
    for (int i = 0; i < playerCount; ++i)
        JPlayer::getPlayers().push_back(makeJ<JLocalPlayer>("Player " + std::to_string(i + 1)));
    game = makeJ<JGame>("match");
    setCurrentGame(game.get());
    game->newRack();
    for (const auto& [id, ballClass] : JIDClass<JBallClass>::registry())
        makeJ<JBall>(id, ballClass.get()); // the registry keeps it
}

CTestMatch::~CTestMatch()
{
    world->destroyPhysics();
    setCurrentGame(nullptr);
    JGame::destroyAll();
    JIDClass<JPocket>::registry().clear();
    JPlayer::getPlayers().clear();
    game = nullptr;
    world = nullptr;
    JWorld::releaseInstance();
    // data is a member, destroyed right after this body, so the global pointer to it must go
    // first.
    setGameResources(nullptr);
    SceneFile::resetKindRegistry();
}

void rackInRows(JWorld& world)
{
    const float r = world.ballRadius;
    const CVector3f front = world.getMarkPosition("front");
    const CVector3f back = world.getMarkPosition("back");
    int row = 0, column = 0;
    for (const auto& [id, ball] : JIDClass<JBall>::registry()) {
        if (id == 0) {
            ball->createNode(CMatrix::translation(front.x, r, front.z));
            continue;
        }
        // Row n holds n + 1 balls centred on x = 0: row 1 gets x = -1.005r and 1.005r. The 2.01r
        // spacing leaves a small gap, so neighbours never overlap.
        const float x = (float(column) - float(row) / 2) * 2.01f * r;
        const float z = back.z + float(row) * 2.01f * r * std::sqrt(3.0f) / 2;
        ball->createNode(CMatrix::translation(x, r, z));
        if (++column > row) {
            ++row;
            column = 0;
        }
    }
}

void CTestMatch::startNineBall(uint32_t seed)
{
    data.addMediaFile("9ball.txt", "scripts");
    data.addFile("ball_1.tga", "pool_tex", std::string("an image"));
    world->destroyPhysics();
    setCurrentGame(nullptr);
    JGame::destroyAll();
    game = makeJ<JGame_9Ball>("9ball");
    setCurrentGame(game.get());
    game->newRack();
    // Seeding just before the match starts keeps earlier random draws from changing the rack.
    seedRandom(seed);
    game->startMatch();
    world->initPhysics(false, false);
}

} // namespace Tk3D::Testing
