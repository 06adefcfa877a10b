#include <gtest/gtest.h>

#include "engine/core/WorldTransform.h"
#include "engine/device/Device_win.h"
#include "engine/device/tests/DeviceFixture_win.h"
#include "engine/frame/EngineFrame.h"
#include "engine/frame/Frame_win.h"
#include "engine/scene/Node.h"

using namespace Tk3D;

namespace {

// A root that draws (opening the Direct3D scene) and remembers how it was called.
struct DrawingRoot : JNode {
    void render(bool soundFlag, IRenderContext* context) override
    {
        ++renders;
        lastSoundFlag = soundFlag;
        lastContext = context;
        beginScene();
    }
    int renders = 0;
    bool lastSoundFlag = true;
    IRenderContext* lastContext = reinterpret_cast<IRenderContext*>(1);
};

class EngineRender : public Testing::DeviceTest {
protected:
    void TearDown() override
    {
        setRootScene(nullptr);
        DeviceTest::TearDown();
    }
};

} // namespace

TEST_F(EngineRender, RendersTheRootAndClosesTheScene)
{
    JPtr<DrawingRoot> root(new DrawingRoot);
    setRootScene(root.get());
    const uint32_t frame = renderFrameNumber();
    setWorldTransformOwner(nullptr);

    engineRender();

    EXPECT_EQ(root->renders, 1);
    EXPECT_FALSE(root->lastSoundFlag); // no sound device in this test
    EXPECT_EQ(root->lastContext, nullptr);
    EXPECT_FALSE(isInScene());
    EXPECT_EQ(renderFrameNumber(), frame + 1);
    EXPECT_EQ(getWorldTransformOwner(), kNoWorldTransformOwner);
}

TEST_F(EngineRender, NoRootStillEndsTheFrame)
{
    setRootScene(nullptr);
    const uint32_t frame = renderFrameNumber();
    engineRender();
    EXPECT_EQ(renderFrameNumber(), frame + 1);
    EXPECT_FALSE(isInScene());
}
