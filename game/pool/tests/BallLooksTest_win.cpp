// The looks of the balls on the real device: each ball draws through its own "BallMtl" with the
// ball effect, showing its class's image of "pool_tex", or the model's own image when its class
// has none there; the game's own ball images on its own model (a stripe's band and white caps);
// and a picture of the game's table with a rack of balls seen from above.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "engine/device/Device_win.h"
#include "engine/device/tests/DeviceFixture_win.h"
#include "engine/effect/EffectValue_win.h"
#include "engine/effectmaterial/Material2_win.h"
#include "engine/effectmaterial/RenderPhase.h"
#include "engine/light/Light_win.h"
#include "engine/resource/tests/HostPath_win.h"
#include "engine/scene/Camera.h"
#include "engine/scene/DeviceCamera_win.h"
#include "engine/texture/ModelTextureMap_win.h"
#include "game/pool/Ball.h"
#include "game/pool/BallClass.h"
#include "game/pool/World.h"
#include "game/pool/tests/EnginePoolFixture_win.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

constexpr UINT kSize = 64;
constexpr float kFov = 0.5236f;

class BallLooks : public CEnginePoolFixture {
protected:
    BallLooks(UINT width = kSize, UINT height = kSize, float eyeHeight = 0.5f)
        : m_device(width, height), m_width(width), m_height(height), m_eyeHeight(eyeHeight)
    {
    }

    void SetUp() override
    {
        m_device.setUp();
        if (HasFatalFailure())
            return;
        installDeviceCameraLink();
        JCamera::applyViewProjection(nullptr);
        renderPhase() = 0;
        viewportRecord().viewport = {0, 0, m_width, m_height, 0.0f, 1.0f};
        setViewport();
        CEnginePoolFixture::SetUp();
    }
    void TearDown() override
    {
        CEnginePoolFixture::TearDown();
        JCamera::applyViewProjection(nullptr);
        m_device.tearDown();
        clearEffectCache();
        setCameraDevice(nullptr);
    }

    // Draws the balls in play, and `others` when given, from above (the camera looks down on the
    // table's centre, `orientation` turning it about its own axis first) into a cleared back
    // buffer.
    void drawBallsFromAbove(JNode* others = nullptr, float fov = kFov, const CMatrix& orientation = CMatrix())
    {
        JPtr<JScene> view = makeJ<JScene>();
        JPtr<JCamera> eye = makeJ<JCamera>(fov, 0.01f, 10.0f);
        eye->setTransform(orientation * CMatrix::rotationX(1.5707963f) * CMatrix::translation(0, m_eyeHeight, 0));
        view->addChild(eye.get());
        if (others)
            view->addChild(others);
        view->addChild(world().ballGroup.get());
        m_device.get()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00204060, 1.0f, 0);
        eye->activate();
        view->render(false, nullptr);
        endScene();
        view->removeChild(world().ballGroup.get());
        if (others)
            view->removeChild(others);
    }

    // The back-buffer pixel under a point at (x, ballRadius + h, 0).
    uint32_t pixelAbove(float x, float h = 0)
    {
        const float halfExtent = (m_eyeHeight - world().ballRadius - h) * std::tan(kFov / 2);
        const UINT px = UINT(std::lround(float(m_width) / 2 + x / halfExtent * (float(m_height) / 2)));
        return m_device.readBackBufferPixel(px, m_height / 2);
    }

    Testing::EngineTestDevice m_device;
    UINT m_width, m_height;
    float m_eyeHeight;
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

namespace {

// The game's own ball model and images, as the build made them.
class GameBallLooks : public BallLooks {
protected:
    GameBallLooks() : BallLooks(kSize, kSize, 0.15f) {}
    void addMediaFiles() override { addGeneratedGameData(); }
};

} // namespace

TEST_F(GameBallLooks, TheNineShowsItsYellowBandAndWhiteCaps)
{
    startGame("9ball");
    const float r = world().ballRadius;
    placeBall(9, 0, 0);
    drawBallsFromAbove();
    // Seen from above: the white cap at the top, the band towards the outline (0.9 of the radius
    // lies at about 30 degrees of latitude, inside the band's 38).
    expectShaded(pixelAbove(0, r), 0xFFF6F3EA, "the white cap");
    expectShaded(pixelAbove(0.9f * r, 0.44f * r), 0xFFF5C211, "the yellow band");
    expectShaded(pixelAbove(-0.9f * r, 0.44f * r), 0xFFF5C211, "the yellow band, other side");
    EXPECT_EQ(m_device.readBackBufferPixel(1, 1), 0x00204060u) << "nothing but the ball is drawn";
}

namespace {

class GameTablePicture : public BallLooks {
protected:
    GameTablePicture() : BallLooks(800, 450, 2.2f) {}
    void addMediaFiles() override { addGeneratedGameData(); }
};

} // namespace

TEST_F(GameTablePicture, TheTableWithARackSeenFromAbove)
{
    useTable("stol_pool.scn");
    ASSERT_TRUE(world().table);
    startGame("9ball");
    const float r = world().ballRadius;
    const CVector3f foot = world().getMarkPosition("back");
    // The nine-ball diamond at the foot spot, the cue ball on the head string's side; each ball
    // turned so that a numbered disc faces up.
    const float d = 2.0f * r, row = d * 0.8660254f;
    const int rows[5] = {1, 2, 3, 2, 1};
    int number = 1;
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < rows[i]; ++k) {
            const float x = (float(k) - float(rows[i] - 1) / 2) * d;
            const int id = i == 2 && k == 1 ? 9 : number++;
            JBall* ball = JIDClass<JBall>::find(id);
            ASSERT_TRUE(ball);
            ball->createNode(CMatrix::rotationX(-1.5707963f) * CMatrix::rotationY(1.5707963f) *
                             CMatrix::translation(foot.x + x, r, foot.z + float(i) * row));
        }
    JBall* cue = JIDClass<JBall>::find(0);
    cue->createNode(CMatrix::translation(0.1f, r, world().getMarkPosition("front").z - 0.2f));

    JPtr<JDirectionalLight> lamp = makeJ<JDirectionalLight>(CVector3f(0, 0, 0), CVector3f(0.75f, 0.75f, 0.7f),
                                                            CVector3f(0, 0, 0));
    lamp->setTransform(CMatrix::rotationX(1.2f) * CMatrix::rotationY(0.3f));
    lamp->addLitNode(world().table.get());
    lamp->addLitNode(world().ballGroup.get());
    JPtr<JGroup> scene = makeJ<JGroup>();
    scene->addChild(lamp.get());
    scene->addChild(world().table.get());
    drawBallsFromAbove(scene.get(), 0.78f, CMatrix::rotationZ(1.5707963f));
    scene->removeChild(world().table.get());

    const std::string folder = std::string(std::getenv("TK_BUILD_DIR") ? std::getenv("TK_BUILD_DIR") : ".") +
                               "/pool-data-shots";
    std::filesystem::create_directories(hostPathForWine(folder));
    EXPECT_TRUE(m_device.saveBackBuffer((hostPathForWine(folder) + "\\table.bmp").c_str()));

    // The cloth is green, the rails brown, the pockets dark.
    const uint32_t cloth = m_device.readBackBufferPixel(400 - 60, 225 + 40);
    EXPECT_GT(int((cloth >> 8) & 0xFF), 2 * int((cloth >> 16) & 0xFF)) << std::hex << cloth;
}
