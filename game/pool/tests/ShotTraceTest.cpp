// The world trace's shot lines, which the two copies of a network game must write alike: the strike
// and the end of a shot on the test table, with the balls as the shot left them although the next
// turn's first frame moves one at this copy only.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "game/pool/Game.h"
#include "game/pool/ShotTrace.h"
#include "game/pool/World.h"
#include "game/pool/tests/WorldFrameFixture.h"

namespace Tk3D::Testing {
namespace {

class ShotTraceTest : public CWorldFrameFixture {
protected:
    void SetUp() override
    {
        CWorldFrameFixture::SetUp();
        useTestTable();
        game = &startGame("9ball");
        world().initPhysics(false, false);
        r = world().ballRadius;
        world().onShotEnd = [this] { shots.shotEnded(); };
    }
    void TearDown() override
    {
        world().onShotEnd = nullptr;
        CWorldFrameFixture::TearDown();
    }

    // The place a trace line gives ball `id` ("id:in play:x,y,z"); fails when it has none.
    static CVector3f ballIn(const std::string& line, int id)
    {
        const std::string key = " " + std::to_string(id) + ":1:";
        const std::size_t at = line.find(key);
        CVector3f p{};
        EXPECT_NE(at, std::string::npos) << line;
        if (at == std::string::npos)
            return p;
        EXPECT_EQ(std::sscanf(line.c_str() + at + key.size(), "%f,%f,%f", &p.x, &p.y, &p.z), 3) << line;
        return p;
    }

    CRecordingGame* game = nullptr;
    float r = 0;
    CShotTrace shots;
};

// After a foul the cue ball came to rest touching the 4, and the player now in turn at this copy
// has it in hand: the turn's first frame, the frame in which the shot ends, lifts it off the 4 (a
// move of this copy alone, which no message tells the other). The shot's line still has it where
// the shot left it, on the cloth, as the copy whose turn did not begin writes it.
TEST_F(ShotTraceTest, TheShotLineHasTheBallsAsTheShotLeftThemBeforeTheNextTurnLiftsTheCueBall)
{
    JBall& cue = placeBall(0, 0.0f, 0.3f);
    placeBall(4, 2.005f * r, 0.3f);
    game->cueBalls = {&cue};
    world().shot.cueBall = &cue;
    world().ballInHandMode = 1;
    world().striker = true;
    world().state = kStateShotRunning;

    const std::string strike = shots.update(world(), 1);
    EXPECT_EQ(strike.rfind("strike frame=1 n=1 by=here ", 0), 0u) << strike;
    EXPECT_NEAR(ballIn(strike, 0).y, r, 1e-4f);
    EXPECT_EQ(shots.update(world(), 2), "") << "the shot runs on";

    frame(); // the balls rest: the shot ends, and the new turn begins
    ASSERT_EQ(world().state, kStateAiming);
    EXPECT_NEAR(cue.getPosition().y, 3.2f * r, 1e-4f) << "the new turn lifts the cue ball off the 4";

    const std::string shot = shots.update(world(), 3);
    EXPECT_EQ(shot.rfind("shot frame=3 n=1 state=2 ", 0), 0u) << shot;
    const CVector3f rest = ballIn(shot, 0);
    EXPECT_NEAR(rest.x, 0.0f, 1e-4f);
    EXPECT_NEAR(rest.y, r, 1e-4f) << "the cue ball as the shot left it: " << shot;
    EXPECT_NEAR(rest.z, 0.3f, 1e-4f);
    EXPECT_NEAR(ballIn(shot, 4).x, 2.005f * r, 1e-4f);
    EXPECT_NE(shot.find(" inhand=1 offers=- comment="), std::string::npos) << shot;
    EXPECT_EQ(shots.shots(), 1);

    // The next frames write nothing until the next strike.
    frame();
    EXPECT_EQ(shots.update(world(), 4), "");
}

// A shot left without a call from the world (a trace started during it) has the balls of the frame.
TEST_F(ShotTraceTest, AShotEndTheWorldDidNotTellHasTheBallsOfTheFrame)
{
    JBall& cue = placeBall(0, 0.1f, -0.2f);
    world().state = kStateShotRunning;
    EXPECT_NE(shots.update(world(), 7), "");
    world().onShotEnd = nullptr;
    world().setState(kStateWaiting);
    cue.updateBody({0.2f, r, -0.2f});
    const std::string shot = shots.update(world(), 8);
    EXPECT_EQ(shot.rfind("shot frame=8 n=1 state=5 ", 0), 0u) << shot;
    EXPECT_NEAR(ballIn(shot, 0).x, 0.2f, 1e-4f);
}

TEST(TraceNames, BlanksAndLineBreaksBecomeUnderscoresAndNothingADash)
{
    EXPECT_EQ(traceName("Table 1234 - Nine-ball"), "Table_1234_-_Nine-ball");
    EXPECT_EQ(traceName("Ann\r\nKim"), "Ann__Kim");
    EXPECT_EQ(traceName(""), "-");
    EXPECT_EQ(traceList({}), "-");
    EXPECT_EQ(traceList({"foul", "foul hit out"}), "foul,foul_hit_out");
}

} // namespace
} // namespace Tk3D::Testing
