// The looks of the balls on the real device: each ball draws through its own "BallMtl" with the
// ball effect, showing its class's image of "pool_tex", or the model's own image when its class
// has none there.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/device/Device_win.h"
#include "engine/device/tests/TestDevice_win.h"
#include "engine/effect/EffectValue_win.h"
#include "engine/effectmaterial/Material2_win.h"
#include "engine/effectmaterial/RenderPhase.h"
#include "engine/scene/Camera.h"
#include "engine/scene/DeviceCamera_win.h"
#include "engine/texture/ModelTextureMap_win.h"
#include "game/pool/Ball.h"
#include "game/pool/BallClass.h"
#include "game/pool/tests/EnginePoolFixture_win.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

constexpr UINT kSize = 64;
constexpr float kFov = 0.5236f, kEyeHeight = 0.5f;

class BallLooks : public CEnginePoolFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_device.ok()) << "no Direct3D device";
        installDeviceCameraLink();
        JCamera::applyViewProjection(nullptr);
        setDevice(m_device.get());
        setDeviceRestored(true);
        renderPhase() = 0;
        viewportRecord().viewport = {0, 0, kSize, kSize, 0.0f, 1.0f};
        setViewport();
        CEnginePoolFixture::SetUp();
    }
    void TearDown() override
    {
        CEnginePoolFixture::TearDown();
        JCamera::applyViewProjection(nullptr);
        setDevice(nullptr);
        clearEffectCache();
        setCameraDevice(nullptr);
    }

    // Draws the balls in play from above (the camera looks down on the table's centre) into a
    // cleared back buffer.
    void drawBallsFromAbove()
    {
        JPtr<JScene> view = makeJ<JScene>();
        JPtr<JCamera> eye = makeJ<JCamera>(kFov, 0.01f, 10.0f);
        eye->setTransform(CMatrix::rotationX(1.5707963f) * CMatrix::translation(0, kEyeHeight, 0));
        view->addChild(eye.get());
        view->addChild(world().ballGroup.get());
        m_device.get()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00204060, 1.0f, 0);
        eye->activate();
        view->render(false, nullptr);
        endScene();
        view->removeChild(world().ballGroup.get());
    }

    // The back-buffer pixel under a point of the cloth at (x, 0, 0).
    uint32_t pixelAbove(float x)
    {
        const float halfExtent = (kEyeHeight - world().ballRadius) * std::tan(kFov / 2);
        const UINT px = UINT(std::lround(kSize / 2.0f + x / halfExtent * (kSize / 2.0f)));
        return m_device.readBackBufferPixel(px, kSize / 2);
    }

    Testing::TestDevice m_device{kSize, kSize};
};

// The ball effect shows its image at 0.4 without lights.
void expectShaded(uint32_t pixel, uint32_t imageColour, const char* what)
{
    for (int shift : {16, 8, 0}) {
        const int expected = int(std::lround(0.4f * float((imageColour >> shift) & 0xFF)));
        EXPECT_NEAR(int((pixel >> shift) & 0xFF), expected, 4) << what << std::hex << ": " << pixel;
    }
}

} // namespace

TEST_F(BallLooks, EachBallDrawsItsClassImageThroughItsOwnMaterial)
{
    startGame("9ball");
    const float x = 0.07f;
    JBall& cue = placeBall(0, -x, 0);
    JBall& one = placeBall(1, 0, 0);
    JBall& two = placeBall(2, x, 0);

    // One "BallMtl" per ball, each with the ball effect; the classes with images show them
    // through copies of the model's map, the cue ball's class keeps the model's own.
    auto* cueMaterial = dynamic_cast<JMaterial2*>(cue.getMaterial());
    auto* oneMaterial = dynamic_cast<JMaterial2*>(one.getMaterial());
    auto* twoMaterial = dynamic_cast<JMaterial2*>(two.getMaterial());
    ASSERT_TRUE(cueMaterial && oneMaterial && twoMaterial);
    EXPECT_NE(oneMaterial, dynamic_cast<JMaterial2*>(findBallClass(1)->getMaterial()));
    const auto mainMapOf = [](JMaterial2* material) {
        return dynamic_cast<JModelTextureMap*>(material->getTextureMap("mainMap"));
    };
    ASSERT_TRUE(mainMapOf(cueMaterial) && mainMapOf(oneMaterial) && mainMapOf(twoMaterial));
    EXPECT_NE(mainMapOf(oneMaterial)->getTextureValue(), mainMapOf(twoMaterial)->getTextureValue());
    EXPECT_NE(mainMapOf(oneMaterial)->getTextureValue(), mainMapOf(cueMaterial)->getTextureValue());

    drawBallsFromAbove();
    expectShaded(pixelAbove(0), kBallOneColour, "ball 1");
    expectShaded(pixelAbove(x), kBallTwoColour, "ball 2");
    expectShaded(pixelAbove(-x), 0xFF000000, "the cue ball, with the model's black image");
    EXPECT_EQ(m_device.readBackBufferPixel(1, 1), 0x00204060u) << "the cloth is not drawn";
}
