/*
 * Prepares a device test for drawing sheets and undoes the global state afterwards. A test takes a
 * scene from pixelScene(), hangs nodes in it and calls drawFrame(), which leaves the picture in
 * `pixels`.
 */
#include "engine/sheets/tests/SheetDevice_win.h"

#include "engine/device/Device_win.h"
#include "engine/effect/EffectValue_win.h"
#include "engine/effectmaterial/RenderPhase.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/resource/tests/HostPath_win.h"
#include "engine/scene/Camera.h"
#include "engine/scene/ViewState.h"
#include "engine/texture/TextureGenerators_win.h"

namespace Tk3D::Testing {

void SheetDeviceTest::SetUp()
{
    DeviceTest::SetUp();
    installTextureGenerators();
    resetResourceSearch();
    ASSERT_EQ(mountResources(hostPathForWine(TK_MEDIA_DIR).c_str()), 1) << TK_MEDIA_DIR;
    JCamera::applyViewProjection(nullptr); // world space is the camera's: these tests activate no camera
    renderPhase() = 0;
}

void SheetDeviceTest::TearDown()
{
    EXPECT_EQ(renderPhase(), 0);
    DeviceTest::TearDown();
    clearEffectCache();
    resetResourceSearch();
    setEffectEvaluateHook(nullptr);
}

JPtr<JScene> SheetDeviceTest::pixelScene() const
{
    const D3DPRESENT_PARAMETERS& p = dev.presentParameters();
    auto scene = makeJ<JScene>();
    // Scaling comes first, then the move: on a 256 x 128 buffer, pixel (0, 0) goes to (-1, 1) and
    // (256, 128) to (2 - 1, -2 + 1) = (1, -1).
    scene->setTransform(CMatrix::scaling(2.0f / float(p.BackBufferWidth), -2.0f / float(p.BackBufferHeight), 1) *
                        CMatrix::translation(-1, 1, 0));
    return scene;
}

void SheetDeviceTest::drawFrame(JNode* node, uint32_t colour)
{
    dev.get()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR(0xFF000000 | colour), 1.0f, 0);
    beginScene();
    node->render(false, nullptr);
    endScene();
    advanceRenderFrame();
    pixels = dev.readBackBuffer();
    // A failing ASSERT leaves this helper only, so callers that index `pixels` need a check of
    // their own.
    ASSERT_FALSE(pixels.empty());
}

} // namespace Tk3D::Testing
