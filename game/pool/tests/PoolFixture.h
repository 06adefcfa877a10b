// The common set-up of the simulation's tests: the game's data (host: files in memory with the
// test scenes and the game-type scripts of data/Media; a derived fixture may install others), a
// fresh world with its contact effects and an effects recorder, and every global of the
// simulation reset before and after each test (registries, current game, players, shot number,
// simulation serial, physics world).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/pool/Game.h"
#include "game/pool/World.h"
#include "game/pool/tests/EffectsRecorder.h"
#include "game/pool/tests/TestResources.h"

namespace Tk3D::Testing {

// A game whose rule slots write "rule ..." lines to the recorder before the base reaction, and
// whose rack is one ball per class (ball id = class id), out of play.
class CRecordingGame : public JGame {
public:
    CRecordingGame(const std::string& name, CEffectsRecorder& recorder) : JGame(name), m_recorder(recorder) {}

    void newRack() override;
    void onBallPocketed(JBall& ball, JPocket* pocket) override;
    void onBallOffTable(JBall& ball) override;
    void onBallCenterline(JBallClass& ballClass) override;
    void onBallTouch(JBallClass& a, JBallClass& b) override;
    void onBallRail(JBallClass& ballClass) override;

private:
    CEffectsRecorder& m_recorder;
};

// A hit record of `cueBall`: the cue's strength, tip offset, elevation and yaw.
CHitParams hitRecord(JBall* cueBall, float strength, float tipX = 0, float tipY = 0, float pitch = 0, float yaw = 0);

// The game's state block as save writes it.
std::vector<uint8_t> saveState(const JGame& game);
// Reads the base's part of a state block (the current player index, then the three id sets), and
// expects the player index `player`.
void skipBaseState(CByteReader& in, int32_t player);
// The live match as a planned one: the players and the ids the registries hold now.
JGame::CStateMatch plannedLiveMatch();
// Loads `block` into `game` expecting a refusal: a std::runtime_error with a message, the reader
// back at its start and the game's state (as save writes it) unchanged. Checking the block against
// the live match planned (JGame::checkState) refuses it too.
void expectLoadRefused(JGame& game, const std::vector<uint8_t>& block);

class CPoolFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Installs the game's data; the default is host data in memory: the test table as
    // "Models/stol_test.scn", the ball as "Models/ball.scn", the scripts "9ball" and "billiard" of
    // data/Media, an image "pool_tex/ball_1.tga", and storageFolder as the Storage folder.
    virtual void installData();
    // Undoes installData.
    virtual void removeData();

    // Resets every global of the simulation (also between steps of one test).
    static void resetSimulation();

    // The table "Models/stol_test.scn" becomes the world's table.
    void useTestTable() { useTable("stol_test.scn"); }
    // The table scene `name` of "Models" becomes the world's table.
    void useTable(const std::string& name);
    // A game of `type` made the current game, racked: its classes and balls exist, out of play.
    CRecordingGame& startGame(const std::string& type);
    // Puts ball `id` in play at (x, radius, z) without drawing random numbers.
    JBall& placeBall(int32_t id, float x, float z);
    // Sets a ball with a body moving (scene units per second), as a strike does.
    void drive(JBall& ball, const CVector3f& velocity);
    // Steps the physics world by 5 ms until every ball of the world's list rests (at most
    // `seconds`); returns the steps taken.
    int runUntilRest(float seconds = 20);

    JWorld& world() { return *m_world; }
    // The host data of the default installData.
    CTestGameResources& data() { return *m_data; }

    CEffectsRecorder recorder;
    std::string storageFolder;

private:
    std::unique_ptr<CTestGameResources> m_data;
    JPtr<JWorld> m_world;
    JPtr<CRecordingGame> m_game;
};

} // namespace Tk3D::Testing
