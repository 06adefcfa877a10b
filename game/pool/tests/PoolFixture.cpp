/*
 * Builds a pool simulation for each test, drives it and clears it away again. SetUp makes a
 * Storage folder, installs the data, creates the world with the recorder attached and resets the
 * globals; a test then picks a table, starts a game, places balls and steps the physics. The game
 * class logs each rule call before passing it to the base, so a test can read the order of events
 * from the recorder. The state helpers save a game to bytes and check that a bad block is refused
 * without changing anything. TearDown undoes the set-up in roughly reverse order.
 */
#include "game/pool/tests/PoolFixture.h"

#include <filesystem>
#include <stdexcept>

#include "engine/scenefile/SceneBuild.h"
#include "game/pool/Player.h"
#include "game/pool/tests/TestScenes.h"

namespace Tk3D::Testing {

namespace fs = std::filesystem;

// ---- CRecordingGame ------------------------------------------------------------------------------

void CRecordingGame::newRack()
{
    JGame::newRack();
    // The loop runs over the ball classes while the new balls enter a registry of their own, so
    // the container being walked does not change.
    for (const auto& [id, ballClass] : JIDClass<JBallClass>::registry())
        makeJ<JBall>(id, ballClass.get()); // the registry keeps it
}

void CRecordingGame::onBallPocketed(JBall& ball, JPocket* pocket)
{
    // Logged before the base reacts, so whatever the base causes appears after this line. A ball
    // without a pocket is logged with -1.
    m_recorder.log.push_back("rule pocketed " + std::to_string(ball.getId()) + " " +
                             std::to_string(pocket ? pocket->getId() : -1));
    JGame::onBallPocketed(ball, pocket);
}

void CRecordingGame::onBallOffTable(JBall& ball)
{
    m_recorder.log.push_back("rule off table " + std::to_string(ball.getId()));
    JGame::onBallOffTable(ball);
}

void CRecordingGame::onBallCenterline(JBallClass& ballClass)
{
    m_recorder.log.push_back("rule centerline " + std::to_string(ballClass.getId()));
    JGame::onBallCenterline(ballClass);
}

void CRecordingGame::onBallTouch(JBallClass& a, JBallClass& b)
{
    m_recorder.log.push_back("rule touch " + std::to_string(a.getId()) + " " + std::to_string(b.getId()));
    JGame::onBallTouch(a, b);
}

void CRecordingGame::onBallRail(JBallClass& ballClass)
{
    m_recorder.log.push_back("rule rail " + std::to_string(ballClass.getId()));
    JGame::onBallRail(ballClass);
}

CHitParams hitRecord(JBall* cueBall, float strength, float tipX, float tipY, float pitch, float yaw)
{
    // Designated initialisers must follow the member order of CHitParams, which is why yaw comes
    // first here and last in the parameters.
    return {.yaw = yaw,
            .pitch = pitch,
            .spinX = tipX,
            .spinY = tipY,
            .strength = strength,
            .cueBall = cueBall,
            .targetClass = {},
            .targetPocket = {}};
}

std::vector<uint8_t> saveState(const JGame& game)
{
    CByteWriter out;
    game.save(out);
    return out.take();
}

void skipBaseState(CByteReader& in, int32_t player)
{
    EXPECT_EQ(in.i32(), player) << "the current player";
    // Each set is a 32-bit count followed by that many 4-byte ids: a set of 3 takes 4 + 12 bytes.
    // The reader ends at the first byte after the base's part.
    for (int set = 0; set < 3; ++set)
        in.skip(4 * size_t(in.i32()));
}

JGame::CStateMatch plannedLiveMatch()
{
    JGame::CStateMatch match;
    match.players = JPlayer::getPlayers().size();
    match.planned = true;
    for (const auto& [id, object] : JIDClass<JBallClass>::registry())
        match.classIds.insert(id);
    for (const auto& [id, object] : JIDClass<JBall>::registry())
        match.ballIds.insert(id);
    for (const auto& [id, object] : JIDClass<JPocket>::registry())
        match.pocketIds.insert(id);
    return match;
}

void expectLoadRefused(JGame& game, const std::vector<uint8_t>& block)
{
    // The check gets a reader of its own, because the later test for position 0 needs one that
    // only load has used.
    CByteReader check(block);
    EXPECT_THROW(game.checkState(check, plannedLiveMatch()), std::runtime_error) << "checked against the plan";
    const auto saveOf = [&] { return saveState(game); };
    const std::vector<uint8_t> before = saveOf();
    CByteReader bad(block);
    try {
        game.load(bad);
        ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
        // Another type of exception is not caught here and fails the test.
        EXPECT_NE(std::string(e.what()), "");
    }
    EXPECT_EQ(bad.position(), 0u);
    EXPECT_EQ(saveOf(), before);
}

// ---- CPoolFixture --------------------------------------------------------------------------------

void CPoolFixture::resetSimulation()
{
    // Physics goes first, while the balls that own bodies still exist, and the current game is
    // unset before the games are destroyed. The call goes through the world instance, so SetUp
    // creates the world before resetting and TearDown resets before releasing it.
    JWorld::instance().destroyPhysics();
    setCurrentGame(nullptr);
    JGame::destroyAll();
    JIDClass<JPocket>::registry().clear();
    JPlayer::getPlayers().clear();
    JPlayer::setCurrentIndex(0);
    JPlayer::getProfiles().clear();
    shotNumber = 0;
    simulationSerial = -3;
    stepAccumulator = 0;
    trialCounter = 0;
}

void CPoolFixture::SetUp()
{
    // Seed and test name keep the folders of different tests apart. One left by an interrupted run
    // has the same name and is deleted below.
    storageFolder = (fs::temp_directory_path() /
                     ("tk-pool-" + std::to_string(testing::UnitTest::GetInstance()->random_seed()) + "-" +
                      testing::UnitTest::GetInstance()->current_test_info()->name()))
                        .string();
    fs::remove_all(storageFolder);
    fs::create_directories(storageFolder);

    installData();
    m_world = makeJ<JWorld>();
    m_world->setEffects(&recorder);
    m_world->setSenders(&recorder);
    m_world->createContactEffects();
    resetSimulation();
}

void CPoolFixture::TearDown()
{
    resetSimulation();
    m_game = nullptr;
    // The recorder is a member of the fixture, so the world must drop its pointers to it before
    // the fixture goes.
    m_world->setEffects(nullptr);
    m_world->setSenders(nullptr);
    m_world = nullptr;
    JWorld::releaseInstance();
    removeData();
    // With an error code, a folder that cannot be deleted does not throw out of the teardown.
    std::error_code ignored;
    fs::remove_all(storageFolder, ignored);
}

void CPoolFixture::installData()
{
    m_data = std::make_unique<CTestGameResources>(storageFolder);
    m_data->addFile("stol_test.scn", "Models", writeTableScene());
    m_data->addFile("ball.scn", "Models", writeBallScene());
    m_data->addMediaFile("9ball.txt", "scripts");
    m_data->addMediaFile("billiard.txt", "scripts");
    m_data->addFile("ball_1.tga", "pool_tex", std::string("an image"));
    setGameResources(m_data.get());
}

void CPoolFixture::removeData()
{
    // The global pointer is cleared before the object it refers to is destroyed.
    setGameResources(nullptr);
    m_data = nullptr;
    SceneFile::resetKindRegistry();
}

void CPoolFixture::useTable(const std::string& name)
{
    m_world->setTableScene(gameResources().openScene(name, "Models").get());
}

CRecordingGame& CPoolFixture::startGame(const std::string& type)
{
    m_game = makeJ<CRecordingGame>(type, recorder);
    // The game is made current before racking, so code run by newRack already finds it.
    setCurrentGame(m_game.get());
    m_game->newRack();
    return *m_game;
}

JBall& CPoolFixture::placeBall(int32_t id, float x, float z)
{
    // Balls exist only after a rack, so startGame has to come first. The height of one radius
    // rests the ball on cloth at y = 0.
    JBall* ball = JIDClass<JBall>::find(id);
    if (!ball)
        throw std::runtime_error("No ball " + std::to_string(id));
    ball->createNode(CMatrix::translation(x, m_world->ballRadius, z));
    return *ball;
}

} // namespace Tk3D::Testing

namespace Tk3D::Testing {

void CPoolFixture::drive(JBall& ball, const CVector3f& velocity)
{
    // From scene units to physics units: 1 per second becomes 100. The ball needs a body, so
    // initPhysics must have run.
    const float v[3] = {velocity.x * 100, velocity.y * 100, velocity.z * 100};
    NewtonBodySetVelocity(ball.body, v);
    NewtonWorldUnfreezeBody(m_world->newtonWorld, ball.body);
}

int CPoolFixture::runUntilRest(float seconds)
{
    int steps = 0;
    // The default of 20 s allows about 4000 steps. Rest is tested after each step, so an empty
    // ball list returns 1, and a time of zero returns 0. Reaching the limit is not reported in any
    // other way than by the count.
    for (float t = 0; t < seconds; t += 0.005f) {
        NewtonUpdate(m_world->newtonWorld, 0.005f);
        ++steps;
        bool resting = true;
        for (const JPtr<JBall>& ball : m_world->balls) {
            float v[3], w[3], speed2, omega2;
            NewtonBodyGetVelocity(ball->body, v);
            NewtonBodyGetOmega(ball->body, w);
            NewtonBodyGetFreezeTreshold(ball->body, &speed2, &omega2);
            // Newton gives its freeze thresholds as squares, so squared speeds are compared
            // without a root. One ball above either threshold keeps the loop going.
            resting = resting && v[0] * v[0] + v[1] * v[1] + v[2] * v[2] < speed2 &&
                      w[0] * w[0] + w[1] * w[1] + w[2] * w[2] < omega2;
        }
        if (resting)
            break;
    }
    return steps;
}

} // namespace Tk3D::Testing
