// The particle system node on a real device: descriptions and their materials, the frame update
// (emission, leaving the parent), the draw through the material farthest first with its statistics
// and pixels read back, blocks beyond one vertex buffer, and the clone.
#include <gtest/gtest.h>

#include <d3d9.h>

#include <string>

#include "engine/core/Random.h"
#include "engine/core/RenderStats.h"
#include "engine/device/Device_win.h"
#include "engine/device/tests/DeviceFixture_win.h"
#include "engine/effect/EffectValue_win.h"
#include "engine/effectmaterial/RenderPhase.h"
#include "engine/frame/EngineFrame.h"
#include "engine/particles/ParticleSystem2_win.h"
#include "engine/render/OrderSorter.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/resource/tests/HostPath_win.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Group.h"
#include "engine/scene/ViewState.h"
#include "engine/scenefile/SceneKindsTexture_win.h"
#include "engine/text/StructuredDataText.h"
#include "engine/texture/TextureGenerators_win.h"

using namespace Tk3D;

namespace {

constexpr UINT kSize = 64;

// Back-buffer pixel of a point of clip space (no camera: the system's space is clip space).
POINT pixelOf(float x, float y)
{
    // Clip space has y upwards and the back buffer has it downwards, hence 1 - y. The centre (0,
    // 0) becomes pixel (32, 32), and (-1, 1) becomes (0, 0).
    return {LONG((x + 1) * 0.5f * kSize), LONG((1 - y) * 0.5f * kSize)};
}

// Gives each test a 64 by 64 device with the test data mounted and no camera, so particle
// positions can be read directly as clip space. The fixed seed keeps the smoke's path the same
// from run to run.
class ParticleSystemDevice : public Testing::DeviceTest {
protected:
    ParticleSystemDevice() : DeviceTest(kSize, kSize) {}

    void SetUp() override
    {
        DeviceTest::SetUp();
        installTextureGenerators();
        installTextureSceneKinds();
        resetResourceSearch();
        ASSERT_EQ(mountResources(Testing::hostPathForWine(TK_TEST_DATA_DIR).c_str()), 1);
        JCamera::applyViewProjection(nullptr);
        renderPhase() = 0;
        seedRandom(2026);
    }
    void TearDown() override
    {
        // The scene is let go first, then the caches of materials and effects, and the device
        // last, so that they are cleared while it still exists. The render phase must be back at
        // 0, or a draw has left it changed for the next test.
        setRootScene(nullptr);
        EXPECT_EQ(renderPhase(), 0);
        clearResourceCaches();
        clearEffectCache();
        resetResourceSearch();
        DeviceTest::TearDown();
    }

    // Builds a system from description text in memory, the same way smoke() does from a file.
    // Errors in the text come out as exceptions for the caller to check.
    static JPtr<JParticleSystem2> described(const std::string& description)
    {
        auto ps = makeJ<JParticleSystem2>();
        CStructuredDataText text;
        text.open(description.data(), description.size());
        ps->loadDescription(text, "particles");
        return ps;
    }
    static JPtr<JParticleSystem2> smoke()
    {
        auto ps = makeJ<JParticleSystem2>();
        CStructuredDataText text(openResource("smoke.txt", "particles"), true);
        ps->loadDescription(text, "particles");
        return ps;
    }

    // One frame's transparent pass: the system files its batch, the sorter draws it with blending.
    RenderStats drawFrame(JParticleSystem2& ps)
    {
        IDirect3DDevice9* d = dev.get();
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        // Counting starts from zero here, so the returned statistics cover this frame alone.
        // render only files the batch; the draw calls happen in flush, which therefore has to come
        // before endScene.
        renderStats().reset();
        COrderSorter sorter;
        beginScene();
        ps.render(false, &sorter);
        sorter.flush();
        endScene();
        advanceRenderFrame();
        return renderStats();
    }

    // A particle placed by hand, half way through its life.
    static CParticle handMade(const CVector3f& position, float size, float random, int32_t now)
    {
        CParticle p;
        p.position = position;
        p.size = size;
        p.random = random;
        // With now equal to the simulation's time, the age is 500 / 1000 = 0.5, the value on which
        // the expected colours depend.
        p.birth = now - 500;
        p.death = now + 500;
        return p;
    }
};

} // namespace

TEST_F(ParticleSystemDevice, DescriptionsSetTheNodeAndShareMaterialFiles)
{
    auto onlyParticle = described("Particle { Emit { Start 10 Stop 0 } }");
    EXPECT_EQ(onlyParticle->getMaterial(), nullptr);

    // The description gives angles in degrees and the node holds radians, so 90 is read back as
    // 1.5707963. The two numbers after Size become x and y of one property, with or without braces
    // around them.
    auto rotated = described("Material smoke.mtl Particle { Emit { Delay 1 Size 1 2 } LifeTime { Base 100 } "
                             "Rotation { Base 90 } }");
    EXPECT_FLOAT_EQ(rotated->rotationBaseProperty().get(), 1.5707963f);
    EXPECT_FALSE(rotated->rotationBaseProperty().isShared());
    EXPECT_EQ(rotated->emitSizeProperty().get().y, 2.0f);
    ASSERT_NE(rotated->getMaterial(), nullptr);

    auto sectioned = described("Material smoke.mtl Particle { Emit { Delay 1 Size { 3 4 } } LifeTime { Base 100 } }");
    EXPECT_EQ(sectioned->emitSizeProperty().get().x, 3.0f);
    EXPECT_EQ(sectioned->getMaterial(), rotated->getMaterial()) << "one material per material file";

    // A material written in place is built for this system, so it differs from the one smoke.mtl
    // gives, although both systems draw puffs.
    auto inPlace = described("Material { particle.fx texture puff puff.tga } Particle { Emit { Delay 1 } "
                             "LifeTime { Base 100 } }");
    ASSERT_NE(inPlace->getMaterial(), nullptr);
    EXPECT_NE(inPlace->getMaterial(), rotated->getMaterial());

    auto scaled = makeJ<JParticleSystem2>();
    // Local time is set before loading to show that TimeScale in a description converts the time
    // already passed, 1001 to 500, and does not merely store the factor.
    scaled->simulation().localTime = 1001;
    CStructuredDataText text;
    const std::string timeScale = "Particle { Emit { Start 1 Stop 0 } TimeScale 2 }";
    text.open(timeScale.data(), timeScale.size());
    scaled->loadDescription(text, "particles");
    EXPECT_EQ(scaled->simulation().localTime, 500);
    EXPECT_EQ(scaled->simulation().timeScale, 2.0f);

    // Refused descriptions name the reader's position; a missing material file names the file.
    try {
        // A delay of zero is refused while reading, with the place in the text. FAIL is reached
        // only if no exception comes.
        described("Material smoke.mtl Particle { Emit { Delay 0 } LifeTime { Base 100 } }");
        FAIL();
    } catch (const CStructuredDataText::exception& e) {
        EXPECT_NE(std::string(e.what()).find("line 1, column"), std::string::npos) << e.what();
    }
    EXPECT_THROW(described("Material nothing.mtl"), std::runtime_error);
}

TEST_F(ParticleSystemDevice, SmokeEmitsMovesAndDrawsThroughItsMaterial)
{
    auto root = makeJ<JGroup>();
    auto ps = smoke();
    root->addChild(ps.get());
    setRootScene(root.get());
    // 30 frames of 16 ms make 480, so births at 0, 50, ... 450 give ten particles. Each is a
    // square of two triangles and four vertices, hence 20 and 40 in the statistics below.
    for (int i = 0; i < 30; ++i)
        engineFrameMove(16);
    const CParticleSimulation& sim = ps->simulation();
    EXPECT_EQ(sim.now(), 480);
    EXPECT_EQ(sim.particles.size(), 10u) << "one every 50 ms";
    EXPECT_EQ(sim.visibleCount, 10u);
    EXPECT_GT(sim.particles.front().position.lengthSquared(), 0.01f) << "the oldest has moved away";

    const RenderStats stats = drawFrame(*ps);
    EXPECT_EQ(stats.drawCalls, 1) << "one draw call per pass";
    EXPECT_EQ(stats.primitives, 20);
    EXPECT_EQ(stats.vertices, 40);
    // The oldest puff, drawn red to blue by its random value, shows where it is.
    const CParticle& oldest = sim.particles.front();
    const POINT at = pixelOf(oldest.position.x, oldest.position.y);
    EXPECT_NE(dev.readBackBufferPixel(at.x, at.y), 0u) << at.x << "," << at.y;
    // A corner the smoke does not reach keeps the clear colour. That was 0xFF000000, and the
    // expected 0 shows that the pixel is read back without its alpha.
    EXPECT_EQ(dev.readBackBufferPixel(1, 1), 0u);
    saveShot("particles_smoke");
}

TEST_F(ParticleSystemDevice, FarthestParticlesAreDrawnFirst)
{
    auto ps = described("Material smoke.mtl Particle { Emit { Start 1 Stop 0 } }");
    CParticleSimulation& sim = ps->simulation();
    // No step runs in this test, so the time, the visible count and the bounds that a step would
    // work out are set by hand before drawing.
    sim.localTime = 1000;
    // Near (depth 0.2) and blue first in the container, far (0.8) and red second.
    sim.particles = {handMade({0, 0, 0.2f}, 0.3f, 0.0f, 1000), handMade({0, 0, 0.8f}, 0.3f, 1.0f, 1000)};
    sim.visibleCount = 2;
    sim.bounds = {{-1, -1, 0}, {1, 1, 1}};
    const RenderStats stats = drawFrame(*ps);
    EXPECT_EQ(stats.drawCalls, 1);
    // Each is half transparent at half its life: red under blue gives blue 0.5, red 0.25.
    const POINT c = pixelOf(0, 0);
    const uint32_t pixel = dev.readBackBufferPixel(c.x, c.y);
    // Red lies in the high byte: 0x40 is a quarter and 0x80 a half. Drawn in container order, blue
    // would lie under red and the pixel would be near 0x800040.
    EXPECT_TRUE(Testing::closeTo(pixel, 0x400080, 4)) << std::hex << pixel;
    saveShot("particles_order");
}

TEST_F(ParticleSystemDevice, MoreParticlesThanTheVertexBufferHoldsAreDrawnInBlocks)
{
    auto ps = described("Material smoke.mtl Particle { Emit { Start 1 Stop 0 } }");
    CParticleSimulation& sim = ps->simulation();
    sim.localTime = 1000;
    // Spreads 5,000 small squares over a grid of 100 columns and 50 rows, with x from -1 to 0.98
    // and y from -1 to 0.96, all at one depth.
    for (int i = 0; i < 5000; ++i)
        sim.particles.push_back(handMade({float(i % 100) / 50 - 1, float(i / 100) / 25 - 1, 0.5f}, 0.01f, 1.0f, 1000));
    sim.visibleCount = 5000;
    sim.bounds = {{-1, -1, 0}, {1, 1, 1}};
    const RenderStats stats = drawFrame(*ps);
    EXPECT_EQ(stats.drawCalls, 2) << "4,681 and 319";
    EXPECT_EQ(stats.primitives, 10000);
    EXPECT_EQ(stats.vertices, 20000);
}

TEST_F(ParticleSystemDevice, StopMakesTheNodeLeaveItsParentAndACloneStartsAfresh)
{
    auto root = makeJ<JGroup>();
    // Delay is in seconds while Stop and Base are in milliseconds. Births come at 0 and 50, the
    // one at 100 meets the stop, and both particles still live at 160.
    auto ps = described("Material smoke.mtl Particle { Emit { Delay 0.05 Stop 100 } LifeTime { Base 200 } }");
    root->addChild(ps.get());
    setRootScene(root.get());
    for (int i = 0; i < 10; ++i)
        engineFrameMove(16);
    EXPECT_EQ(ps->simulation().particles.size(), 2u);

    // The clone takes over settings, local time and material but none of the particles, so its
    // bounds are the initial ones again.
    JPtr<JParticleSystem2> copy = static_pointer_cast<JParticleSystem2>(ps->clone());
    EXPECT_TRUE(copy->simulation().particles.empty());
    EXPECT_EQ(copy->simulation().localTime, 160);
    EXPECT_EQ(copy->simulation().stop, 100);
    EXPECT_EQ(copy->getMaterial(), ps->getMaterial()) << "the material is shared";
    EXPECT_EQ(copy->simulation().bounds, CParticleSimulation::initialBounds());

    // These frames go on to 320, past the last death at 250. The finished system is taken out of
    // its parent during the frame move; ps still holds it, so it can be asked for its parent
    // afterwards.
    for (int i = 0; i < 10; ++i)
        engineFrameMove(16);
    EXPECT_EQ(ps->getParent(), nullptr);
    EXPECT_EQ(root->getNumChildren(), 0u);
}
