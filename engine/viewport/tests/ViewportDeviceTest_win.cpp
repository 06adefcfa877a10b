// Viewports on a real device: rectangles and clears, the engine viewport restored afterwards,
// bloom read back against the plain image, the fallback without a bloom effect, and the suns'
// lens flares with their occlusion, their flare modes and the states they leave behind.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/bytes/ByteWriter.h"
#include "engine/device/Device_win.h"
#include "engine/device/tests/DeviceFixture_win.h"
#include "engine/effect/EffectValue_win.h"
#include "engine/light/LensFlare_win.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/resource/tests/TempTree_win.h"
#include "engine/scene/DeviceCamera_win.h"
#include "engine/scene/SceneQueries.h"
#include "engine/scene/ViewState.h"
#include "engine/texture/tests/ImageFiles.h"
#include "engine/viewport/Bloom_win.h"
#include "engine/viewport/FlareImage_win.h"
#include "engine/viewport/Viewport_win.h"

using namespace Tk3D;

namespace {

// Edge of the square back buffer. The pixels sampled below follow from it: across the whole buffer
// a normalised x lands at (x + 1) * 64.
constexpr UINT kSize = 128;

// A file of the test data.
std::string dataFile(const std::string& name)
{
    std::ifstream in(std::string(TK_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    // A file that cannot be opened gives an empty string here, so the failure shows up later in
    // the test that uses it.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A square of one colour in the middle of the current viewport, drawn in clip space.
class CSquareNode : public JNode {
public:
    // The half edge is in clip space, so the size in pixels depends on the viewport: 0.25 covers
    // 16 pixels in one 64 wide and 32 in one 128 wide.
    CSquareNode(float half, D3DCOLOR colour) : m_half(half), m_colour(colour) {}

    void render(bool, IRenderContext*) override
    {
        IDirect3DDevice9* d3d = getDevice();
        D3DMATRIX projection;
        // The projection is read here and put back at the end, because nodes drawn after this one
        // still need the camera's matrix.
        d3d->GetTransform(D3DTS_PROJECTION, &projection);
        const D3DMATRIX identity = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};
        d3d->SetTransform(D3DTS_WORLD, &identity);
        d3d->SetTransform(D3DTS_PROJECTION, &identity);
        // The world matrix was set on the device directly, so no node may go on counting as its
        // owner.
        setWorldTransformOwner(kNoWorldTransformOwner);
        d3d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        d3d->SetTexture(0, nullptr);
        d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        d3d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        struct Vertex {
            float x, y, z;
            D3DCOLOR colour;
        };
        const float h = m_half;
        // Strip order: top left, top right, bottom left, bottom right. Depth 0.5 lies in front of
        // a depth buffer cleared to 1.
        const Vertex quad[4] = {{-h, h, 0.5f, m_colour},
                                {h, h, 0.5f, m_colour},
                                {-h, -h, 0.5f, m_colour},
                                {h, -h, 0.5f, m_colour}};
        d3d->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        // The scene is opened here but not closed; renderFrame() ends it after the whole viewport
        // has rendered.
        beginScene();
        d3d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
        // These states go back to fixed values rather than to what was read before, so the node
        // assumes them as the state between draws.
        d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
        d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        d3d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        d3d->SetRenderState(D3DRS_LIGHTING, TRUE);
        d3d->SetTransform(D3DTS_PROJECTION, &projection);
    }

private:
    float m_half;
    D3DCOLOR m_colour;
};

// Geometry that every pick hits when its pick mask matches.
class COccluderNode : public JNode {
public:
    void pick(const CVector3f&, const CVector3f&, bool enabled) override
    {
        CSceneQueries& q = sceneQueries();
        // A pick that misses writes null, so a result left by an earlier pick is not mistaken for
        // a hit.
        q.pickResult = (enabled && (getMask(2) & q.pickMask)) ? this : nullptr;
    }
};

int channel(uint32_t rgb, int shift)
{
    return int((rgb >> shift) & 0xFF);
}
int brightest(uint32_t rgb)
{
    // The largest channel is enough to tell a glow from black, whatever its tint.
    return std::max({channel(rgb, 16), channel(rgb, 8), channel(rgb, 0)});
}

class ViewportDevice : public Testing::DeviceTest {
protected:
    ViewportDevice() : DeviceTest(kSize, kSize, Testing::DeviceUse::TestOnly) {}

    void SetUp() override
    {
        DeviceTest::SetUp();
        installDeviceCameraLink();
        resetResourceSearch();
        // The files have to exist in the tree before it is mounted. The effect goes into the
        // folder that onResetDevice() names when it loads it.
        media.write("shaders\\ppf_Bloom.fx", dataFile("ppf_Bloom.fx"));
        media.write("flare.dds", dataFile("flare.dds"));
        ASSERT_EQ(mountResources(media.path().c_str()), 1);
        // The active camera is global, so each test starts without one and the outermost
        // viewport's rectangle is not projected.
        JCamera::applyViewProjection(nullptr);
        useAsEngineDevice();
        camera = makeJ<JCamera>();
    }
    void TearDown() override
    {
        // Camera and collector are global pointers to objects of the test, so they are cleared
        // before the fixture goes away.
        JCamera::applyViewProjection(nullptr);
        setCurrentFlareCollector(nullptr, nullptr);
        DeviceTest::TearDown();
        clearEffectCache();
        resetResourceSearch();
    }

    // One frame: the whole back buffer cleared to `background`, then the viewport.
    void renderFrame(JViewport& viewport, D3DCOLOR background = 0x00000040)
    {
        // The engine's record is set together with the device, because render() takes the
        // enclosing rectangle from the record.
        viewportRecord().viewport = {0, 0, kSize, kSize, 0.0f, 1.0f};
        setViewport();
        // The dark blue background differs from the black that blackViewport() clears to, so a
        // pixel shows whether the viewport touched it.
        dev.get()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, background, 1.0f, 0);
        viewport.render(false, nullptr);
        endScene();
    }
    uint32_t pixel(UINT x, UINT y) { return dev.readBackBufferPixel(x, y); }

    JPtr<JViewport> blackViewport(const D3DXVECTOR2& position, const D3DXVECTOR2& size)
    {
        JPtr<JViewport> viewport = makeJ<JViewport>();
        viewport->setPosition(position);
        viewport->setSize(size);
        viewport->setClearColour({0, 0, 0, 1});
        viewport->setClearDepth(1.0f);
        // The viewport's own camera applies to its subtree. It does not move the viewport's
        // rectangle, which uses the camera active outside.
        viewport->setCamera(camera.get());
        return viewport;
    }
    // A sun straight ahead of the camera (its light travels towards the viewer) with one flare.
    JPtr<JDirectionalLight> sunAhead(bool ahead = true)
    {
        JPtr<JDirectionalLight> sun = makeJ<JDirectionalLight>(CVector3f(), CVector3f(1, 1, 1), CVector3f(1, 1, 1));
        // Half a turn about the y axis reverses the light's direction. Without it the sun lies
        // behind the viewer, which the tests for missing flares use.
        if (ahead)
            sun->setTransform(CMatrix::rotationY(3.14159265f));
        sun->addFlareEntry({loadFlareImage("flare.dds"), 0.1f, nullptr});
        return sun;
    }

    Testing::TempTree media;
    JPtr<JCamera> camera;
};

TEST_F(ViewportDevice, RendersIntoItsRectangleAndRestoresTheEngineViewport)
{
    // The rectangle covers x from 0 to 64. A half edge of 0.5 makes the square span 16 to 48
    // across and 32 to 96 down, so (2, 2) shows the clear and (32, 64) the square.
    JPtr<JViewport> viewport = blackViewport({-1, -1}, {1, 2});
    viewport->setClearColour({1, 0, 0, 1});
    viewport->addChild(new CSquareNode(0.5f, 0xFF00FF00));
    renderFrame(*viewport);

    EXPECT_EQ(pixel(2, 2), 0xFF0000u) << "cleared part of the left half";
    EXPECT_EQ(pixel(32, 64), 0x00FF00u) << "square in the middle of the left half";
    EXPECT_EQ(pixel(96, 64), 0x000040u) << "right half untouched";
    EXPECT_EQ(viewportRecord().viewport.X, 0u);
    EXPECT_EQ(viewportRecord().viewport.Width, kSize);
    // The device is asked as well as the record, since restoring the record alone would leave the
    // device drawing into the left half.
    D3DVIEWPORT9 device{};
    dev.get()->GetViewport(&device);
    EXPECT_EQ(device.Width, kSize);
}

TEST_F(ViewportDevice, NestedViewportsComposeAndAViewportPastTheTargetIsClamped)
{
    // Without a camera around it, the inner rectangle is not projected.
    JPtr<JViewport> outer = blackViewport({0, -1}, {1, 2}); // right half
    outer->setCamera(nullptr);
    // Inside the right half this gives x 64, y 64, width 64 and height 64, so (96, 100) is blue,
    // (96, 20) keeps the outer black and (20, 100) the background.
    JPtr<JViewport> inner = blackViewport({-1, -1}, {2, 1}); // bottom half of it
    inner->setClearColour({0, 0, 1, 1});
    outer->addChild(inner.get());
    renderFrame(*outer);
    EXPECT_EQ(pixel(96, 100), 0x0000FFu);
    EXPECT_EQ(pixel(96, 20), 0x000000u);
    EXPECT_EQ(pixel(20, 100), 0x000040u);

    // The extent of 4 asks for 256 pixels from x = 64; the clamp leaves 64, and the last column at
    // 127 is still filled.
    JPtr<JViewport> wide = blackViewport({0, -1}, {4, 2}); // reaches far past the right edge
    wide->setClearColour({1, 1, 0, 1});
    renderFrame(*wide);
    EXPECT_EQ(pixel(127, 64), 0xFFFF00u);
    EXPECT_EQ(pixel(10, 64), 0x000040u);
    EXPECT_EQ(viewportRecord().viewport.Width, kSize);
}

TEST_F(ViewportDevice, TheBloomEffectOfTheTestDataCompilesWithTwoTechniques)
{
    // Loading can throw, and catching it here puts the exception's message into the test report.
    try {
        JPtr<JMappedShader> effect = loadEffectValue("ppf_Bloom.fx", "shaders");
        ASSERT_NE(effect->getInterface(), nullptr);
        EXPECT_EQ(effect->effectDesc().Techniques, 2u);
        // Looked up by semantic, not by parameter name, as the bloom state takes its parameters.
        EXPECT_NE(effect->getInterface()->GetParameterBySemantic(nullptr, "ppfDummy"), nullptr);
    } catch (const std::exception& e) {
        FAIL() << e.what();
    }
}

TEST_F(ViewportDevice, BloomMakesBrightPartsGlowIntoTheirSurroundings)
{
    // The right half of the screen; the square covers viewport pixels 24 to 40 (screen 88 to 104).
    auto scene = [&](bool bloom) {
        JPtr<JViewport> viewport = blackViewport({0, -1}, {1, 2});
        viewport->setBloomRequested(bloom);
        viewport->addChild(new CSquareNode(0.25f, 0xFFFFFFFF));
        return viewport;
    };
    JPtr<JViewport> plain = scene(false);
    renderFrame(*plain);
    // The first sample lies three pixels left of the square's edge at 88, where a glow must show.
    // The others lie in the square, in the far corner of the viewport and in the untouched left
    // half.
    const uint32_t plainNear = pixel(85, 64), plainInside = pixel(96, 64), plainFar = pixel(126, 2);
    const uint32_t plainOutside = pixel(20, 64);
    EXPECT_FALSE(plain->hasBloomState());

    JPtr<JViewport> bloomed = scene(true);
    // Validation registers the viewport and so loads the effect, which lets the bloom state be
    // checked before any frame is drawn.
    bloomed->validateIfChanged();
    ASSERT_TRUE(bloomed->isBloomAvailable());
    ASSERT_TRUE(bloomed->hasBloomState());
    EXPECT_TRUE(bloomed->isPostProcessEnabled());
    renderFrame(*bloomed);
    // The targets are made while a frame begins, not with the state, so the texture exists from
    // here on.
    ASSERT_NE(bloomed->bloomSceneTexture(), nullptr);
    D3DSURFACE_DESC target{};
    bloomed->bloomSceneTexture()->GetLevelDesc(0, &target);
    // The target is expected to be 16 pixels wider than the 64-pixel viewport.
    EXPECT_EQ(target.Width, 64u + 16u);
    EXPECT_EQ(target.Height, kSize); // capped at the back buffer

    EXPECT_EQ(plainNear, 0u);
    // Blurred pixels are compared with a threshold, because their exact value depends on the
    // effect and on the device's filtering.
    EXPECT_GT(brightest(pixel(85, 64)), 0x20) << std::hex << pixel(85, 64);
    EXPECT_EQ(plainInside, 0xFFFFFFu);
    // The bright part has to stay full white: the blurred image is combined with the scene and
    // does not replace it.
    EXPECT_EQ(pixel(96, 64), 0xFFFFFFu);
    EXPECT_LT(brightest(pixel(126, 2)), 0x08) << std::hex << pixel(126, 2);
    EXPECT_EQ(plainFar, 0u);
    EXPECT_EQ(plainOutside, 0x000040u);
    EXPECT_EQ(pixel(20, 64), 0x000040u) << "outside the viewport";
    EXPECT_EQ(viewportRecord().viewport.X, 0u);
    EXPECT_EQ(viewportRecord().viewport.Width, kSize);

    // Loss drops the bloom state; the next reset brings it back without targets.
    setDeviceRestored(false);
    EXPECT_FALSE(bloomed->hasBloomState());
    EXPECT_FALSE(bloomed->isPostProcessEnabled());
    setDeviceRestored(true);
    EXPECT_TRUE(bloomed->hasBloomState());
    // The state made by the reset is a new one, and no frame has asked it for targets yet.
    EXPECT_EQ(bloomed->bloomSceneTexture(), nullptr);
}

// The player's post-processing switch: off renders the next frame straight into the target, on
// brings the glow back at once, without a device reset.
TEST_F(ViewportDevice, BloomSwitchedOffAndOnTakesEffectAtTheNextFrame)
{
    JPtr<JViewport> viewport = blackViewport({0, -1}, {1, 2});
    // The request comes before the validation, so the first onResetDevice() already makes the
    // state.
    viewport->setBloomRequested(true);
    viewport->addChild(new CSquareNode(0.25f, 0xFFFFFFFF));
    viewport->validateIfChanged();
    renderFrame(*viewport);
    EXPECT_GT(brightest(pixel(85, 64)), 0x20) << "glows: " << std::hex << pixel(85, 64);

    // The setter drops the state itself, with no validation or frame needed.
    viewport->setBloomRequested(false);
    EXPECT_FALSE(viewport->hasBloomState());
    renderFrame(*viewport);
    EXPECT_EQ(pixel(85, 64), 0u) << "no glow: " << std::hex << pixel(85, 64);
    EXPECT_EQ(pixel(96, 64), 0xFFFFFFu);

    // The effect kept since the last reset is enough to make a new state at once.
    viewport->setBloomRequested(true);
    EXPECT_TRUE(viewport->hasBloomState());
    renderFrame(*viewport);
    EXPECT_GT(brightest(pixel(85, 64)), 0x20) << "glows again: " << std::hex << pixel(85, 64);

    // While the device is lost nothing is made; the reset makes it.
    setDeviceRestored(false);
    // The loss also dropped the kept effect, so switching on here just records the request for the
    // next reset.
    viewport->setBloomRequested(false);
    viewport->setBloomRequested(true);
    EXPECT_FALSE(viewport->hasBloomState());
    setDeviceRestored(true);
    EXPECT_TRUE(viewport->hasBloomState());
}

TEST_F(ViewportDevice, ABlurTargetThatCannotBeMadeLeavesTheFrameWithoutBloom)
{
    // The scene target is made as usual and the quarter-size ones fail, so the failure comes when
    // part of the set may already exist. A lambda without captures converts to the plain function
    // pointer the factory needs.
    JViewport::CBloom::setTargetFactory(
        [](UINT, UINT, D3DFORMAT, bool sceneTarget, IDirect3DTexture9** texture) -> HRESULT {
            if (sceneTarget)
                return getDevice()->CreateTexture(80, kSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                                  texture, nullptr);
            *texture = nullptr;
            return D3DERR_OUTOFVIDEOMEMORY;
        });
    JPtr<JViewport> viewport = blackViewport({-1, -1}, {2, 2});
    viewport->setBloomRequested(true);
    viewport->addChild(new CSquareNode(0.25f, 0xFFFFFFFF));
    renderFrame(*viewport);
    // The factory is static and would otherwise reach into the next frame and into later tests.
    JViewport::CBloom::setTargetFactory(nullptr);

    EXPECT_TRUE(viewport->hasBloomState());
    // The scene target must not survive without its blur targets, although the factory could make
    // it.
    EXPECT_EQ(viewport->bloomSceneTexture(), nullptr);
    EXPECT_EQ(pixel(64, 64), 0xFFFFFFu);
    // The square covers 48 to 80 here, so x = 44 lies four pixels outside it, where a glow would
    // show.
    EXPECT_EQ(pixel(44, 64), 0u) << "no glow";
    // beginPostProcess() returns before it switches targets when one is missing, so the back
    // buffer has to be bound still.
    ComPtr<IDirect3DSurface9> target, back;
    dev.get()->GetRenderTarget(0, target.put());
    dev.get()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.put());
    EXPECT_EQ(target.get(), back.get());

    // With its targets back, the next frame blooms again.
    renderFrame(*viewport);
    // The state outlived the failure, and its next call for targets tries again without a device
    // reset.
    EXPECT_NE(viewport->bloomSceneTexture(), nullptr);
    EXPECT_GT(brightest(pixel(44, 64)), 0x20) << std::hex << pixel(44, 64);
}

TEST_F(ViewportDevice, LightsPassChangesToTheirFlareTexturesAndClonesShareThem)
{
    JPtr<JDirectionalLight> sun = sunAhead();
    JFlareTexture* texture = sun->flareEntries().at(0).texture.get();
    // Both objects are brought to the unchanged state first, so the flags seen below come from the
    // sun's setter alone.
    sun->validateIfChanged();
    texture->validateIfChanged();
    ASSERT_FALSE(texture->isChanged());
    sun->setChanged(true);
    EXPECT_TRUE(texture->isChanged());
    sun->setChanged(false);
    EXPECT_FALSE(texture->isChanged());

    JPtr<JSceneGraphObject> copy = sun->clone();
    auto* copied = static_cast<JDirectionalLight*>(copy.get());
    ASSERT_EQ(copied->flareEntries().size(), 1u);
    // Comparing pointers shows that the clone refers to the same texture object and not to an
    // equal copy.
    EXPECT_EQ(copied->flareEntries()[0].texture.get(), texture);
    EXPECT_FLOAT_EQ(copied->flareEntries()[0].angularSize, 0.1f);
}

TEST_F(ViewportDevice, WithoutABloomEffectFramesRenderStraightIntoTheTarget)
{
    // The cache is emptied along with the search, as an effect already held there could be found
    // without its file.
    resetResourceSearch();
    clearEffectCache();
    const Testing::TempTree empty;
    ASSERT_EQ(mountResources(empty.path().c_str()), 1);
    JPtr<JViewport> viewport = blackViewport({-1, -1}, {2, 2});
    viewport->setBloomRequested(true);
    viewport->addChild(new CSquareNode(0.25f, 0xFFFFFFFF));
    renderFrame(*viewport);
    // Loading from the empty tree throws inside onResetDevice(), which catches it and leaves the
    // viewport without bloom.
    EXPECT_FALSE(viewport->isBloomAvailable());
    EXPECT_FALSE(viewport->hasBloomState());
    EXPECT_EQ(pixel(64, 64), 0xFFFFFFu);
    // The square starts at x = 48, so 40 is plain background and would be lit by a glow.
    EXPECT_EQ(pixel(40, 64), 0u);
}

TEST_F(ViewportDevice, ASunAheadDrawsItsFlareAtTheCentreAndRestoresDepthTestAndFog)
{
    JPtr<JViewport> viewport = blackViewport({-1, -1}, {2, 2});
    viewport->addChild(sunAhead().get());
    // Both states are switched on beforehand, so that a flare pass which turned them off and did
    // not restore them would be noticed.
    dev.get()->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    dev.get()->SetRenderState(D3DRS_FOGENABLE, TRUE);
    renderFrame(*viewport);
    // A sun straight ahead projects to the middle of the viewport, pixel (64, 64), and its small
    // flare does not reach the corner at (2, 2).
    EXPECT_GT(brightest(pixel(64, 64)), 0x60) << std::hex << pixel(64, 64);
    EXPECT_EQ(pixel(2, 2), 0u);
    DWORD z = 0, fog = 0, dest = 0;
    dev.get()->GetRenderState(D3DRS_ZENABLE, &z);
    dev.get()->GetRenderState(D3DRS_FOGENABLE, &fog);
    dev.get()->GetRenderState(D3DRS_DESTBLEND, &dest);
    EXPECT_EQ(z, DWORD(D3DZB_TRUE));
    EXPECT_EQ(fog, DWORD(TRUE));
    EXPECT_EQ(dest, DWORD(D3DBLEND_INVSRCALPHA));
    // The viewport's collector lived on the stack of render(), so the global pointer must be back
    // at its earlier null.
    EXPECT_EQ(currentFlareCollector(), nullptr);
}

TEST_F(ViewportDevice, NoFlareForASunBehindTheViewerOrHiddenOrInAViewportWithoutFlares)
{
    {
        JPtr<JViewport> viewport = blackViewport({-1, -1}, {2, 2});
        // This sun keeps its direction without the half turn, so it shines from behind the viewer.
        viewport->addChild(sunAhead(false).get());
        renderFrame(*viewport);
        EXPECT_EQ(pixel(64, 64), 0u) << "behind the viewer";
    }
    {
        JPtr<JViewport> viewport = blackViewport({-1, -1}, {2, 2});
        // The occluder answers a pick when its mask 2 shares a bit with the pick mask, so viewport
        // and occluder get the same values.
        viewport->setMask(2, 1, 0, 1);
        JPtr<COccluderNode> occluder = makeJ<COccluderNode>();
        occluder->setMask(2, 1, 0, 1);
        viewport->addChild(occluder.get());
        viewport->addChild(sunAhead().get());
        renderFrame(*viewport);
        EXPECT_EQ(pixel(64, 64), 0u) << "hidden";
    }
    {
        JPtr<JViewport> outer = blackViewport({-1, -1}, {2, 2});
        JPtr<JViewport> inner = blackViewport({-1, -1}, {2, 2});
        // The inner viewport sets a null collector for its subtree, so the sun's flare does not
        // reach the outer one either.
        inner->setFlareMode(JViewport::kFlaresOff);
        inner->addChild(sunAhead().get());
        outer->addChild(inner.get());
        renderFrame(*outer);
        EXPECT_EQ(pixel(64, 64), 0u) << "flare mode 0 inside a collecting viewport";
    }
}

// A flare picture whose header promises far more than its file holds never reaches the decoder:
// it has no texture, as a file the decoder cannot read.
TEST_F(ViewportDevice, FlareImageWhoseHeaderLiesHasNoTexture)
{
    // Starts from a well-formed 32 by 32 picture and changes just width and height, so that the
    // size check alone can refuse it.
    CByteWriter lying(Testing::ImageFiles::dds(Testing::ImageFiles::DdsKind::Argb8, 32, 32));
    lying.patchU32(Testing::ImageFiles::kDdsWidthAt, 60000);
    lying.patchU32(Testing::ImageFiles::kDdsHeightAt, 60000);
    const std::vector<uint8_t> bytes = lying.take();
    media.write("lying.dds", bytes);
    EXPECT_EQ(loadFlareImage("lying.dds")->texture(), nullptr);
    // The intact file shows that the null above comes from the header and not from the loader or
    // the device.
    EXPECT_NE(loadFlareImage("flare.dds")->texture(), nullptr);
}

TEST_F(ViewportDevice, FlareSpritesKeepTheirAddressesWhileTheCollectorGrows)
{
    JPtr<JFlareImage> image = loadFlareImage("flare.dds");
    ASSERT_NE(image->texture(), nullptr);
    CLensFlareCollector collector;
    setCurrentFlareCollector(&collector, nullptr);
    const CFlareEntry entry{image, 0.1f, nullptr};
    // The pointer is held while a thousand more sprites are added; storage that moved its elements
    // as it grew would leave it dangling.
    JLight::CLensFlareBatch* first = newFlareBatch(entry);
    first->halfSize = 7.0f;
    for (int i = 0; i < 1000; ++i)
        newFlareBatch(entry);
    EXPECT_EQ(first->halfSize, 7.0f);
    // The first batch and the thousand from the loop.
    EXPECT_EQ(collector.size(), 1001u);
    collector.flush();
    EXPECT_TRUE(collector.empty());
    // Flushing has to empty the sorter too, not just the collector's own list.
    EXPECT_TRUE(collector.sorter().isEmpty());
}

} // namespace

TEST(ViewportValues, VectorValuesStartAtZero)
{
    // D3DX leaves a default-constructed D3DXVECTOR2 unset; values of one (position, size) start at 0.
    const D3DXVECTOR2 start = CValueDefault<D3DXVECTOR2>::make();
    EXPECT_EQ(start.x, 0.0f);
    EXPECT_EQ(start.y, 0.0f);
}
