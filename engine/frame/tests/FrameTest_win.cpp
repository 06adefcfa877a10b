/*
 * Tests the whole frame render on a Direct3D device, with nodes that record how and in which order
 * they are drawn. The fixture supplies the device; a test sets the root, calls engineRender and
 * then checks the scene state and counters. The environment-map test needs engineFrameMove first,
 * since the update is what puts the generator in the queue.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/WorldTransform.h"
#include "engine/device/Device_win.h"
#include "engine/device/tests/DeviceFixture_win.h"
#include "engine/envmap/EnvMapGen_win.h"
#include "engine/frame/EngineFrame.h"
#include "engine/frame/Frame_win.h"
#include "engine/scene/Group.h"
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
        // The scene is still open on return, so closing it is left to engineRender.
        beginScene();
    }
    int renders = 0;
    // The start values of this and the next field are not what the test expects, so its checks
    // cannot pass unless render really ran.
    bool lastSoundFlag = true;
    IRenderContext* lastContext = reinterpret_cast<IRenderContext*>(1);
};

// Notes the order in which the nodes of a test are drawn.
struct OrderedDraw : JNode {
    explicit OrderedDraw(std::vector<JNode*>& order) : drawn(&order) {}
    void render(bool, IRenderContext*) override { drawn->push_back(this); }
    std::vector<JNode*>* drawn;
};

class EngineRender : public Testing::DeviceTest {
protected:
    void TearDown() override
    {
        // The root goes before the base class tears down, so whatever its nodes hold is released
        // while the fixture is still up.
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

TEST_F(EngineRender, DrawsTheEnvironmentMapsQueuedByTheUpdateBeforeTheRoot)
{
    std::vector<JNode*> drawn;
    JPtr<OrderedDraw> reflected(new OrderedDraw(drawn)), onScreen(new OrderedDraw(drawn));
    JPtr<JEnvMapGen> generator = makeJ<JEnvMapGen>(16, JEnvMapGen::Cube);
    // A child of the generator is drawn into the map faces and not on screen, so it appears six
    // times in the expected list and onScreen once.
    generator->addChild(reflected.get());
    JPtr<JGroup> root = makeJ<JGroup>();
    root->addChild(generator.get());
    root->addChild(onScreen.get());
    setRootScene(root.get());

    engineFrameMove(16);
    EXPECT_EQ(JEnvMapGen::queuedCount(), 1u);
    engineRender();
    const std::vector<JNode*> expected = {reflected.get(), reflected.get(), reflected.get(), reflected.get(),
                                          reflected.get(), reflected.get(), onScreen.get()};
    EXPECT_EQ(drawn, expected) << "six faces, then the screen";
    EXPECT_EQ(JEnvMapGen::queuedCount(), 0u);
    EXPECT_FALSE(isInScene());
}
