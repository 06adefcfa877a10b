// The table overlays' geometry and the world's render: the shadow square under each ball (its side
// with the ball's height, its corners, the balls in list order at their simulated positions during
// a trial shot), and the statistics lines the render prints and resets with DebugStats on.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/RenderStats.h"
#include "game/pool/BallShadow.h"
#include "game/pool/Player.h"
#include "game/pool/tests/PoolFixture.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

// The cases below are written as multiples of this radius, so a ball resting on the cloth has its
// centre at a height of kShadowR, not at zero.
constexpr float kShadowR = 0.028575f;

// The expected sides fit 4r - 2|y - r|, held at zero from two radii away. Half a radius up gives
// 4r - r = 3r, and one and a half radii up or down gives 4r - 3r = r.
TEST(BallShadowSide, ShrinksWithTheHeightOverTheRestingPlace)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float y, radius, side;
        const char* what;
    } cases[] = {
        {kShadowR, kShadowR, 4 * kShadowR, "resting on the cloth"},
        {kShadowR + 0.5f * kShadowR, kShadowR, 3 * kShadowR, "half a radius up"},
        {kShadowR + 1.5f * kShadowR, kShadowR, kShadowR, "h = 0.75 above"},
        {kShadowR - 1.5f * kShadowR, kShadowR, kShadowR, "h = 0.75 below"},
        {kShadowR + 2 * kShadowR, kShadowR, 0, "two radii up"},
        {kShadowR + 5 * kShadowR, kShadowR, 0, "far above"},
        {kShadowR - 2 * kShadowR, kShadowR, 0, "two radii down"},
        {-1, kShadowR, 0, "fallen below the table"},
        {kShadowR, 0, 0, "no radius"},
        {kShadowR, -kShadowR, 0, "a negative radius"},
        {nan, kShadowR, 0, "a height that is not a number"},
        {kShadowR, nan, 0, "a radius that is not a number"},
    };
    // EXPECT_NEAR fails when the result is not a number, so the two such inputs really have to
    // come out as zero.
    for (const auto& c : cases)
        EXPECT_NEAR(ballShadowSide(c.y, c.radius), c.side, 1e-6f) << c.what;
}

// The quad lies at a fixed 0.001 over the cloth; the ball's height changes its side and not its y.
TEST(BallShadowQuad, FourCornersJustAboveTheClothInQuadOrder)
{
    CShadowVertex v[4];
    // The centre is at 2.5r, one and a half radii over the resting place, so the side is 4r - 3r =
    // r and each corner lies h = r/2 from (1, 2).
    writeBallShadow({1, kShadowR + 1.5f * kShadowR, 2}, kShadowR, v); // side r
    const float h = kShadowR / 2;
    const CShadowVertex expected[4] = {{1 + h, 0.001f, 2 - h, 1, 0},
                                       {1 - h, 0.001f, 2 - h, 0, 0},
                                       {1 - h, 0.001f, 2 + h, 0, 1},
                                       {1 + h, 0.001f, 2 + h, 1, 1}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(v[k].x, expected[k].x) << k;
        EXPECT_FLOAT_EQ(v[k].y, expected[k].y) << k;
        EXPECT_FLOAT_EQ(v[k].z, expected[k].z) << k;
        EXPECT_EQ(v[k].u, expected[k].u) << k;
        EXPECT_EQ(v[k].v, expected[k].v) << k;
    }
    // Two radii up the quad collapses onto the centre.
    writeBallShadow({1, 3 * kShadowR, 2}, kShadowR, v);
    // A centre at 3r gives side 0. Four vertices are still written, all at (1, 2), which keeps a
    // fixed count per ball.
    for (const CShadowVertex& corner : v) {
        EXPECT_FLOAT_EQ(corner.x, 1);
        EXPECT_FLOAT_EQ(corner.z, 2);
    }
}

class Shadows : public CPoolFixture {
protected:
    void SetUp() override
    {
        CPoolFixture::SetUp();
        JPlayer::getPlayers() = {makeJ<JLocalPlayer>("Anna")};
        useTestTable();
        startGame("9ball");
        r = world().ballRadius;
        // With a radius of zero, sides compared with 4 * r would match squares of no size. A fatal
        // failure in SetUp also keeps the test body from running.
        ASSERT_GT(r, 0);
    }

    // The centre and side of each ball's square, in the order written.
    struct CSquare {
        float x, z, side;
    };
    // Reads the squares back from the raw vertices, so the tests can compare places and sides
    // without repeating the corner arithmetic.
    std::vector<CSquare> squares()
    {
        // writeBallShadows gets a bare pointer and no length, so the buffer must already have room
        // for each ball in the list.
        std::vector<CShadowVertex> v(world().balls.size() * BallShadow::kVerticesPerBall);
        writeBallShadows(world().balls, r, v.data());
        std::vector<CSquare> result;
        // Relies on the corner order checked in BallShadowQuad: corners 0 and 1 differ in x,
        // corners 0 and 2 in z. For x corners 1 + h and 1 - h the centre is 1 and the side 2h.
        for (size_t k = 0; k < v.size(); k += 4)
            result.push_back({(v[k].x + v[k + 1].x) / 2, (v[k].z + v[k + 2].z) / 2, v[k].x - v[k + 1].x});
        return result;
    }

    float r = 0;
};

TEST_F(Shadows, OnePerBallInListOrderAtItsPlace)
{
    // Placed as 3, 0, 5, out of id order. The expected places are read from world().balls by
    // index, so the squares must follow the list.
    placeBall(3, 0.2f, -0.1f);
    placeBall(0, -0.3f, 0.4f);
    placeBall(5, 0.05f, 0.6f);
    ASSERT_EQ(world().balls.size(), 3u);
    const std::vector<CSquare> s = squares();
    ASSERT_EQ(s.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        const CVector3f p = world().balls[k]->getPosition();
        EXPECT_NEAR(s[k].x, p.x, 1e-6f) << k;
        EXPECT_NEAR(s[k].z, p.z, 1e-6f) << k;
        EXPECT_NEAR(s[k].side, 4 * r, 1e-6f) << k;
    }
}

TEST_F(Shadows, DuringATrialShotTheyFollowTheSimulatedPositionsNotTheNodes)
{
    JBall& ball = placeBall(0, 0.1f, 0.2f);
    // Set apart from the node in x, z and height, so each of the three checks can tell which
    // position was used. The height 2.5r gives side r, against 4r at rest.
    ball.trialPosition = {0.3f, r + 1.5f * r, -0.4f};
    simulationSerial = 1;
    std::vector<CSquare> s = squares();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NEAR(s[0].x, 0.3f, 1e-6f);
    EXPECT_NEAR(s[0].z, -0.4f, 1e-6f);
    EXPECT_NEAR(s[0].side, r, 1e-6f) << "lifted one and a half radii in the trial";

    simulationSerial = -2; // back in real play: the node's place
    s = squares();
    EXPECT_NEAR(s[0].x, 0.1f, 1e-6f);
    EXPECT_NEAR(s[0].z, 0.2f, 1e-6f);
    EXPECT_NEAR(s[0].side, 4 * r, 1e-6f);
}

// A child of the world that notes its render in the recorder's log.
class CRenderNote : public JNode {
public:
    // The log is borrowed, not owned: it must outlive the node, and a node that is drawn needs
    // one, since render writes through the pointer unchecked.
    explicit CRenderNote(std::vector<std::string>* log = nullptr) : m_log(log) {}
    // A clone shares the source's log, so its render is noted in the same list.
    CRenderNote(const CRenderNote& source, CloneMap* map) : JNode(source, map), m_log(source.m_log) {}
    TK3D_SCENE_CLONE(CRenderNote)
    void render(bool, IRenderContext*) override { m_log->push_back("child drawn"); }

private:
    std::vector<std::string>* m_log;
};

class WorldRender : public CPoolFixture {
protected:
    void SetUp() override
    {
        CPoolFixture::SetUp();
        world().addChild(makeJ<CRenderNote>(&recorder.log).get());
        recorder.frameTimes = "FPS Med: 60.0 (time 16.7), Max: 61.0, Min: 59.0";
        // The counters are shared state, so they are cleared before known values are set; those
        // not set here stay at zero.
        renderStats().reset();
        renderStats().drawCalls = 12;
        renderStats().primitives = 340;
        renderStats().sounds = 2;
    }
    void TearDown() override
    {
        // Keeps the 12, 340 and 2 of SetUp from reaching whatever runs next.
        renderStats().reset();
        CPoolFixture::TearDown();
    }
};

TEST_F(WorldRender, WithDebugStatsTheChildrenThenBothLinesThenTheCountersStartAgain)
{
    world().debugStats = true;
    // Taken before the render, which resets the counters; afterwards the same call would give only
    // zeros.
    const std::string frameStats = formatRenderStats();
    world().render(false, nullptr);
    EXPECT_EQ(recorder.log, (std::vector<std::string>{
                                "child drawn",
                                "text 0 0 80FF00FF FPS Med: 60.0 (time 16.7), Max: 61.0, Min: 59.0",
                                "text 0 20 80FF00FF " + frameStats,
                            }));
    // The log check above uses the same formatter on both sides, so this pins the actual numbers.
    // rfind with position 0 returns 0 only when the text starts with the prefix.
    EXPECT_EQ(frameStats.rfind("dr: 12, prim: 340, ", 0), 0u) << frameStats;
    EXPECT_EQ(formatRenderStats(), "dr: 0, prim: 0, vert: 0, tprim: 0, tvert: 0, setGeom: 0, setTex: 0, shadr: 0, "
                                   "ltD3D: 0, ltFX: 0, snds: 0")
        << "all eleven counters start again";

    // The next frame shows only what was counted in it.
    recorder.log.clear();
    // Only drawCalls is set, so "prim: 0" shows that the 340 of the frame before is gone.
    renderStats().drawCalls = 3;
    world().render(false, nullptr);
    ASSERT_EQ(recorder.log.size(), 3u);
    EXPECT_EQ(recorder.log[2].rfind("text 0 20 80FF00FF dr: 3, prim: 0, ", 0), 0u) << recorder.log[2];
}

TEST_F(WorldRender, WithoutDebugStatsNoTextAndTheCountersKeepCounting)
{
    world().debugStats = false;
    world().render(false, nullptr);
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"child drawn"}));
    // The values of SetUp survive the render: the reset goes with the printing, and without it
    // counts add up from frame to frame.
    EXPECT_EQ(renderStats().drawCalls, 12);
    EXPECT_EQ(renderStats().primitives, 340);
    EXPECT_EQ(renderStats().sounds, 2);
}

} // namespace
