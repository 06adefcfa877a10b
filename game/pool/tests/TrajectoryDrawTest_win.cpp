// The aiming preview drawn on the real device under Wine: the traced points as a point list from
// the shared dynamic vertex buffer, seen from above with plain fixed-function states and read back
// from the back buffer (white trails in the first frame, the pocketed cue ball's trail red in the
// next).
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Clock.h"
#include "engine/core/Random.h"
#include "engine/device/tests/DeviceFixture_win.h"
#include "game/pool/Player.h"
#include "game/pool/tests/PoolFixture.h"
#include "game/pool/tests/TestScenes.h"
#include "game/pool/tests/TopView_win.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

class PreviewDraw : public CPoolFixture {
protected:
    void SetUp() override
    {
        CPoolFixture::SetUp();
        dev.setUp();
        JPlayer::getPlayers() = {makeJ<JLocalPlayer>("Anna")};
        useTestTable();
        game = &startGame("9ball");
        seedRandom(5);
    }
    void TearDown() override
    {
        dev.tearDown();
        CPoolFixture::TearDown();
    }

    // The table from above: x across the screen, z up it, 0.8 and 1.4 to the edges.
    void lookFromAbove()
    {
        IDirect3DDevice9* d = dev.get();
        Testing::lookFromAbove(d, 0.8f, 1.4f);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        d->SetTexture(0, nullptr);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    }

    // Draws one frame of the preview; counts of red and white pixels.
    std::pair<int, int> drawFrame(const CHitParams& hit)
    {
        IDirect3DDevice9* d = dev.get();
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        EXPECT_EQ(d->BeginScene(), D3D_OK);
        lookFromAbove();
        game->drawTrajectory(hit);
        d->EndScene();
        int red = 0, white = 0;
        for (uint32_t pixel : dev.readBackBuffer()) {
            red += closeTo(pixel, 0xFF0000, 8);
            white += closeTo(pixel, 0xFFFFFF, 8);
        }
        return {red, white};
    }

    EngineTestDevice dev{64, 64};
    JGame* game = nullptr;
};

TEST_F(PreviewDraw, ThePointsOfAPocketedCueBallDrawWhiteThenRed)
{
    const CVector3f pocket = kPocketCentres[5];
    const CVector3f toPocket = CVector3f{pocket.x, 0, pocket.z} * (1.0f / std::hypot(pocket.x, pocket.z));
    const CVector3f start = pocket - toPocket * 0.4f;
    placeBall(0, start.x, start.z);
    placeBall(1, -0.3f, -0.6f);
    world().initPhysics(false, false);
    CHitParams hit;
    hit.yaw = std::atan2(toPocket.x, toPocket.z);
    hit.strength = 0.1f;
    hit.cueBall = findBall(0);

    const auto [red1, white1] = drawFrame(hit);
    dev.saveShot("preview_first_frame");
    EXPECT_EQ(red1, 0);
    EXPECT_GT(white1, 5) << "the cue ball's trail and the still ball";
    frameClock().advance(16);
    const auto [red2, white2] = drawFrame(hit);
    dev.saveShot("preview_next_frame");
    EXPECT_GT(red2, 5) << "the dropped ball's trail";
    EXPECT_GE(white2, 1) << "the still ball stays white";
    EXPECT_LT(white2, white1);

    // Without strength nothing is drawn.
    hit.strength = 0;
    const auto [red3, white3] = drawFrame(hit);
    EXPECT_EQ(red3 + white3, 0);
}

} // namespace
