// The table overlays and the world's statistics lines on the real device under Wine, read back from
// the back buffer: sixteen ball shadows in one draw call per pass, their size with the balls'
// height, the overlays' batch drawn farthest first through the scene group, the aim trace only
// while a player aims with the traces on, and the statistics lines in the top-left corner with
// DebugStats on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/RenderStats.h"
#include "engine/device/tests/DeviceFixture_win.h"
#include "engine/modelgroup/ModelGroup_win.h"
#include "engine/render/OrderSorter.h"
#include "engine/resource/tests/HostPath_win.h"
#include "engine/texture/FontValue_win.h"
#include "game/pool/Player.h"
#include "game/pool/tests/EnginePoolFixture_win.h"
#include "game/pool/tests/TopView_win.h"
#include "game/world/TableOverlays_win.h"
#include "game/world/WorldDevice_win.h"
#include "game/world/WorldEffects_win.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

namespace fs = std::filesystem;

// Over a view 0.8 wide this gives 160 pixels per table unit, so balls 0.18 apart lie about 29
// pixels apart.
constexpr UINT kSize = 128;
// The view from above covers x and z from -kHalfView to kHalfView.
constexpr float kHalfView = 0.4f;
// A mid grey: its low byte 0x80 stays well above the 0x50 limit that shadedAround counts as
// shadow.
constexpr uint32_t kCloth = 0x808080;

class Overlays : public CEnginePoolFixture {
protected:
    void addMediaFiles() override
    {
        // copy_file throws when the target exists, hence overwrite_existing for a media root that
        // already holds the shaders.
        for (const char* shader : {"shaders/ball_Shadow.fx", "shaders/traces.fx"})
            fs::copy_file(fs::path(mediaFolder()) / shader, fs::path(mediaRoot) / shader,
                          fs::copy_options::overwrite_existing);
        // copy_file makes no parent folders, so the folder has to exist before the texture is
        // copied; an existing one is no error.
        fs::create_directories(fs::path(mediaRoot) / "textures");
        fs::copy_file(fs::path(hostPathForWine(TK_GENERATED_MEDIA_DIR)) / "textures" / "ballshadow.dds",
                      fs::path(mediaRoot) / "textures" / "ballshadow.dds", fs::copy_options::overwrite_existing);
    }

    void SetUp() override
    {
        CEnginePoolFixture::SetUp();
        dev.setUp();
        JPlayer::getPlayers() = {makeJ<JLocalPlayer>("Anna")};
        useTestTable();
        game = &startGame("9ball");
        r = world().ballRadius;
        // The deleter is stored with the pointer, so the reset in TearDown deletes the
        // CWorldDevice. From here on parts() can be dereferenced, which the next lines rely on.
        world().device = {new CWorldDevice, {[](CWorldDevice* d) { delete d; }}};
        createOverlayMaterials(parts());
        parts().sceneGroup = makeJ<JModelGroup>();
        // The temporary JPtr ends with this statement; after it the node lives by the group's
        // reference.
        parts().sceneGroup->addChild(makeJ<JTableOverlays>().get());
        // The tests compare exact counts, so each starts from zero whatever the setup has counted.
        renderStats().reset();
    }
    void TearDown() override
    {
        renderStats().reset();
        // The materials and font held here use the Direct3D device, so they are released while it
        // still exists.
        world().device.reset();
        dev.tearDown();
        CEnginePoolFixture::TearDown();
    }

    CWorldDevice& parts() { return *world().device; }

    // Puts ball `id` (made when the rack has none of that id) in play with its centre at `centre`.
    JBall& put(int32_t id, const CVector3f& centre)
    {
        // A ball already in the registry is moved rather than made twice, which keeps ids unique
        // and the ball count predictable.
        JBall* ball = JIDClass<JBall>::find(id);
        if (!ball)
            ball = makeJ<JBall>(id, findBallClass(1).get()).get(); // the registry keeps it
        ball->createNode(CMatrix::translation(centre.x, centre.y, centre.z));
        return *ball;
    }

    // One frame: the background, then `drawing` between BeginScene and EndScene; the pixels.
    template <class F>
    std::vector<uint32_t> frame(uint32_t background, F drawing)
    {
        IDirect3DDevice9* d = dev.get();
        // The alpha is forced opaque and the depth set to the far end, so nothing of an earlier
        // frame shows or hides the new drawing.
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000 | background, 1.0f, 0);
        EXPECT_EQ(d->BeginScene(), D3D_OK);
        lookFromAbove(d, kHalfView, kHalfView);
        // Without culling a flat quad seen from above shows whichever way its triangles wind.
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        drawing();
        d->EndScene();
        return dev.readBackBuffer();
    }

    // The pixel of a table point.
    static std::pair<int, int> pixelOf(float x, float z)
    {
        // z grows upwards in the picture while rows count downwards, hence the changed sign. For
        // (-0.27, -0.27): 0.325 * 128 gives column 20, and 0.8375 * 128 gives row 107. A point at
        // x = +kHalfView gives 128, just outside the image.
        return {int((x / kHalfView + 1) * 0.5f * kSize), int((1 - z / kHalfView) * 0.5f * kSize)};
    }
    // The pixels darker than the cloth by a shadow's core within `half` pixels of a table point.
    static int shadedAround(const std::vector<uint32_t>& pixels, float x, float z, int half = 14)
    {
        // The square is 2 * half + 1 pixels a side, 29 by default, and is clipped at the image's
        // edges. Only the low byte is compared, which is enough on a grey cloth.
        const auto [cx, cy] = pixelOf(x, z);
        int count = 0;
        for (int y = cy - half; y <= cy + half; ++y)
            for (int x0 = cx - half; x0 <= cx + half; ++x0)
                if (x0 >= 0 && y >= 0 && x0 < int(kSize) && y < int(kSize))
                    count += (pixels[size_t(y) * kSize + size_t(x0)] & 0xFF) < 0x50;
        return count;
    }

    EngineTestDevice dev{kSize, kSize};
    JGame* game = nullptr;
    float r = 0;
};

TEST_F(Overlays, SixteenBallShadowsAreOneDrawCallPerPassThroughTheSceneGroup)
{
    std::vector<CVector3f> centres;
    // A grid from -0.27 to 0.27 in steps of 0.18, inside the view with room for the outer shadows.
    // A centre at height r rests on the table.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            centres.push_back({-0.27f + 0.18f * float(column), r, -0.27f + 0.18f * float(row)});
    // The ids are 0 to 9 and then 100 to 105: k = 10 gives 100, k = 15 gives 105.
    for (int32_t k = 0; k < 16; ++k)
        put(k < 10 ? k : 90 + k, centres[size_t(k)]);
    // Any further ball in the world would upset the exact primitive and vertex counts below.
    ASSERT_EQ(world().balls.size(), 16u);

    // With a null context there is no queue to wait in, so the overlays draw at once, inside this
    // scene.
    const std::vector<uint32_t> pixels = frame(kCloth, [&] { parts().sceneGroup->render(false, nullptr); });
    dev.saveShot("ball_shadows_sixteen");

    const int passes = parts().ballShadowMaterial->passCount();
    // With no passes the three counts below would all be zero and match without anything drawn.
    ASSERT_GE(passes, 1);
    EXPECT_EQ(renderStats().drawCalls, passes) << "one draw call per pass for all sixteen";
    // Two triangles for each of sixteen quads; the 64 vertices below are four corners each, shared
    // by both triangles.
    EXPECT_EQ(renderStats().primitives, 32 * passes);
    EXPECT_EQ(renderStats().vertices, 64 * passes);
    for (const CVector3f& c : centres) {
        const auto [x, y] = pixelOf(c.x, c.z);
        EXPECT_LT(pixels[size_t(y) * kSize + size_t(x)] & 0xFF, 0x50u) << "under the ball at " << c.x << ", " << c.z;
        // A half side of 8 keeps the square of 17 pixels clear of the neighbouring balls' centres,
        // about 29 pixels away.
        EXPECT_GT(shadedAround(pixels, c.x, c.z, 8), 40);
    }
    // Between the balls the cloth shows.
    const auto [gx, gy] = pixelOf(-0.18f, -0.18f);
    // The point (-0.18, -0.18) is the middle of four balls, at -0.27 and -0.09 on both axes, so it
    // is as far from their shadows as the grid allows.
    EXPECT_TRUE(closeTo(pixels[size_t(gy) * kSize + size_t(gx)], kCloth, 4));
}

TEST_F(Overlays, AShadowShrinksWithItsBallsHeightAndIsGoneTwoRadiiUp)
{
    put(0, {-0.2f, r, 0});            // resting: side 4r
    // h is the lift above rest divided by two radii: 1.5r / 2r = 0.75, which leaves a quarter of
    // the resting side 4r. At two radii h reaches 1 and nothing is left.
    put(1, {0, r + 1.5f * r, 0});     // h = 0.75: side r
    put(2, {0.2f, r + 2 * r, 0});     // two radii up: none
    // 0.25 along z is 40 pixels, so the 29 pixel squares counted for this ball and the one before
    // do not overlap.
    put(3, {0.2f, r + 5 * r, 0.25f}); // far above: none
    const std::vector<uint32_t> pixels = frame(kCloth, [&] { drawBallShadows(world()); });
    dev.saveShot("ball_shadows_heights");

    const int resting = shadedAround(pixels, -0.2f, 0), lifted = shadedAround(pixels, 0, 0);
    EXPECT_GT(resting, 80);
    // Without this lower bound a missing shadow would also pass the comparison of areas.
    EXPECT_GE(lifted, 1);
    // The areas differ by a factor of 16; asking for 8 leaves room for pixel rounding and soft
    // edges.
    EXPECT_LT(lifted * 8, resting) << "a quarter of the side, a sixteenth of the area";
    EXPECT_EQ(shadedAround(pixels, 0.2f, 0), 0);
    EXPECT_EQ(shadedAround(pixels, 0.2f, 0.25f), 0);
}

// A batch that notes, when it is drawn, whether the shadows were drawn before it.
struct CNotedBatch : IRenderContext::COrderedBatch {
    // The log is held by reference, so it must outlive the batch.
    explicit CNotedBatch(std::vector<std::string>& log) : log(log) {}
    void draw() override
    {
        // The order is read from the draw counter, so this works only if the counter was zero
        // before the flush and the overlays are the only other drawing.
        log.push_back(renderStats().drawCalls > 0 ? "near batch after the shadows" : "near batch before the shadows");
    }
    std::vector<std::string>& log;
};

TEST_F(Overlays, TheBatchGoesToTheContextAtTheFarReferencePointAndIsDrawnFirst)
{
    JPtr<JTableOverlays> node = makeJ<JTableOverlays>();
    struct CRecordingContext : IRenderContext {
        void add(const CVector3f& point, COrderedBatch* batch) override { added.push_back({point, batch}); }
        std::vector<std::pair<CVector3f, COrderedBatch*>> added;
    } context;
    // Given a context, the node hands itself over instead of drawing.
    node->render(false, &context);
    ASSERT_EQ(context.added.size(), 1u);
    EXPECT_EQ(context.added[0].first.x, 0.0f);
    EXPECT_EQ(context.added[0].first.y, 0.0f);
    // This is the float nearest to 1e18, so the exact comparison holds.
    EXPECT_EQ(context.added[0].first.z, 9.9999998e17f);
    // The node itself is the batch, and the context receives a plain pointer, so the node must
    // live until the flush.
    EXPECT_EQ(context.added[0].second, static_cast<IRenderContext::COrderedBatch*>(node.get()));

    // In a sorter with a batch far away (the far plane of the room) the overlays still come first.
    put(0, {0, r, 0});
    std::vector<std::string> log;
    CNotedBatch roomBatch(log);
    COrderSorter sorter;
    // Added before the overlays, so drawing in order of adding would put it first; only sorting by
    // distance gives the expected log.
    sorter.add({0, 0, 90000}, &roomBatch);
    node->render(false, &sorter);
    // The flush does the drawing, so it has to run between BeginScene and EndScene.
    const std::vector<uint32_t> pixels = frame(kCloth, [&] { sorter.flush(); });
    EXPECT_EQ(log, (std::vector<std::string>{"near batch after the shadows"}));
    EXPECT_GT(shadedAround(pixels, 0, 0), 80);
}

TEST_F(Overlays, TheAimTraceDrawsWhileAPlayerAimsWithTracesOn)
{
    JBall& cueBall = put(0, {0, r, -0.3f});
    put(1, {0, r, 0.1f});
    world().initPhysics(false, false);
    world().shot.cueBall = &cueBall;
    world().shot.yaw = 0; // along +z, at ball 1
    world().shot.strength = 0.1f;

    struct Case {
        bool traces;
        int32_t state;
        bool drawn;
    };
    // Both aiming states draw with traces on. The other cases each break one condition: the shot
    // running, traces off, the AI thinking, the start menus.
    const Case cases[] = {{true, kStateAiming, true},       {true, kStatePickingTargets, true},
                          {true, kStateShotRunning, false}, {false, kStateAiming, false},
                          {true, kStateAIThinking, false},  {true, kStateStartMenus, false}};
    for (const Case& c : cases) {
        world().aimTraces = c.traces;
        world().state = c.state;
        renderStats().reset();
        // On black the shadows cannot add light pixels, so near-white ones come from the trace
        // alone.
        const std::vector<uint32_t> pixels = frame(0, [&] { drawWorldOverlays(world()); });
        if (c.traces && c.state == kStateAiming)
            dev.saveShot("aim_trace_aiming");
        int white = 0;
        for (uint32_t pixel : pixels)
            white += closeTo(pixel, 0xFFFFFF, 40);
        // The shadows are drawn in every case, one call per pass. This is the baseline: a trace
        // must add calls to it, and without one the count must equal it.
        const int shadowDraws = parts().ballShadowMaterial->passCount();
        if (c.drawn) {
            EXPECT_GT(white, 10) << "state " << c.state;
            EXPECT_GT(renderStats().drawCalls, shadowDraws) << "state " << c.state;
        } else {
            EXPECT_EQ(white, 0) << "state " << c.state << (c.traces ? " with" : " without") << " traces";
            EXPECT_EQ(renderStats().drawCalls, shadowDraws) << "state " << c.state;
        }
    }
    EXPECT_EQ(cueBall.getPosition().z, -0.3f) << "the preview moves no ball";
}

TEST_F(Overlays, DebugStatsWriteTheTwoLinesTopLeftAndStartTheCountersAgain)
{
    world().setEffects(&deviceWorldEffects());
    parts().font = makeJ<JFontValue>("MS Sans Serif", 10, 400, false);
    // Translucent magenta on black.
    const auto magenta = [](uint32_t p) {
        // The limits for red and blue are low because translucent text over black is dimmed; the
        // green limit keeps out white and grey.
        return ((p >> 16) & 0xFF) > 0x30 && ((p >> 8) & 0xFF) < 0x20 && (p & 0xFF) > 0x30;
    };
    // Counts pixels, not rows, from row top up to but not including bottom.
    const auto rowsWithText = [&](const std::vector<uint32_t>& pixels, int top, int bottom) {
        int count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < int(kSize); ++x)
                count += magenta(pixels[size_t(y) * kSize + size_t(x)]);
        return count;
    };

    world().debugStats = false;
    // A planted value: it must survive the first frame, and be gone after the one with DebugStats
    // on.
    renderStats().drawCalls = 5;
    std::vector<uint32_t> pixels = frame(0, [&] { world().render(false, nullptr); });
    EXPECT_EQ(rowsWithText(pixels, 0, int(kSize)), 0);
    EXPECT_EQ(renderStats().drawCalls, 5) << "nothing resets the counters while DebugStats is off";

    world().debugStats = true;
    pixels = frame(0, [&] { world().render(false, nullptr); });
    dev.saveShot("debug_stats");
    EXPECT_GT(rowsWithText(pixels, 0, 18), 20) << "the frame times";
    EXPECT_GT(rowsWithText(pixels, 20, 38), 20) << "the render statistics";
    // Nothing may follow the two lines; the rows skipped between the ranges allow for small
    // differences in glyph height.
    EXPECT_EQ(rowsWithText(pixels, 40, int(kSize)), 0);
    EXPECT_EQ(renderStats().drawCalls, 0);
    EXPECT_EQ(formatRenderStats(), "dr: 0, prim: 0, vert: 0, tprim: 0, tvert: 0, setGeom: 0, setTex: 0, shadr: 0, "
                                   "ltD3D: 0, ltFX: 0, snds: 0");
    // The checks above are all EXPECTs, which do not leave the test, so a failed one still lets
    // the fixture's recorder be put back.
    world().setEffects(&recorder);
}

} // namespace
