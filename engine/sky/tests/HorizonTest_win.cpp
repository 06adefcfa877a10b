// The sky node with the game's sky data ("sky.fx", "moon.tga", "Zvezdy.dat", "weather.txt") on a
// real device: day, sunset and night drawn with their zenith and horizon pixels read back, the
// fog states, the render with a context, the statistics, the images, the twinkle, device loss and
// destruction, and bad input (a damaged or empty star file, a texture that cannot be made).
#include <gtest/gtest.h>

#include <d3d9.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/buffers/BufferLock_win.h"
#include "engine/core/Clock.h"
#include "engine/core/ColourBytes.h"
#include "engine/core/RenderStats.h"
#include "engine/device/Device_win.h"
#include "engine/device/tests/DeviceFixture_win.h"
#include "engine/effect/EffectValue_win.h"
#include "engine/effectmaterial/Material2_win.h"
#include "engine/effectmaterial/RenderPhase.h"
#include "engine/envmap/EnvMapPass.h"
#include "engine/render/OrderSorter.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/resource/tests/HostPath_win.h"
#include "engine/scene/Camera.h"
#include "engine/scene/ViewState.h"
#include "engine/scenefile/SceneCache_win.h"
#include "engine/scenefile/SceneKindsTexture_win.h"
#include "engine/sky/CloudCap.h"
#include "engine/sky/Horizon_win.h"
#include "engine/sky/RainDrops.h"
#include "engine/sky/SkyImages_win.h"
#include "engine/sky/SunLight_win.h"
#include "engine/text/StructuredDataText.h"
#include "engine/texture/ModelTextureMap_win.h"
#include "engine/texture/TextureGenerators_win.h"

using namespace Tk3D;

namespace {

constexpr UINT kSide = 96;
constexpr UINT kCentre = kSide / 2;

uint32_t rgbOf(const CVector3f& c)
{
    return (uint32_t(skyTexelByte(c.x)) << 16) | (uint32_t(skyTexelByte(c.y)) << 8) | skyTexelByte(c.z);
}

std::string hex(uint32_t c)
{
    char text[16];
    std::snprintf(text, sizeof text, "%06X", c);
    return text;
}

class SkyDevice : public Testing::DeviceTest {
protected:
    SkyDevice() : DeviceTest(kSide, kSide) {}

    void SetUp() override
    {
        DeviceTest::SetUp();
        installTextureGenerators();
        installTextureSceneKinds();
        resetResourceSearch();
        ASSERT_EQ(mountResources(Testing::hostPathForWine(TK_MEDIA_DIR).c_str()), 1);
        ASSERT_EQ(mountResources(Testing::hostPathForWine(TK_GENERATED_MEDIA_DIR).c_str()), 1);
        renderPhase() = 0;
        environmentMapPass() = false;
    }
    void TearDown() override
    {
        setSkyTextureCreator(nullptr);
        environmentMapPass() = false;
        JCamera::applyViewProjection(nullptr);
        m_camera = nullptr;
        EXPECT_EQ(renderPhase(), 0);
        clearResourceCaches();
        clearEffectCache();
        resetResourceSearch();
        DeviceTest::TearDown();
    }

    // The sky as the game makes it: the moon and the stars of the folder "sky", the "clear" weather.
    static JPtr<JHorizon> gameSky(const char* weather = "clear")
    {
        JPtr<JClass> moon = loadTextureValue("moon.tga", "sky");
        CStructuredDataText stars(openResource("Zvezdy.dat", "sky"), true);
        auto sky = makeJ<JHorizon>(dynamic_cast<JTextureValue*>(moon.get()), stars);
        sky->setWeather(weather);
        return sky;
    }
    static JPtr<JHorizon> skyWithStars(const std::string& text)
    {
        CStructuredDataText stars;
        stars.open(text.data(), text.size());
        auto sky = makeJ<JHorizon>(nullptr, stars);
        sky->setWeather("clear");
        return sky;
    }

    // A camera at the origin turned by `turn` (looking along +z before it).
    void lookWith(const CMatrix& turn, float fov = JCamera::kDefaultFOV)
    {
        m_camera = makeJ<JCamera>(fov);
        m_camera->setTransform(turn);
        m_camera->activate();
    }

    // One background render with the statistics it counted.
    RenderStats drawBackground(JHorizon& sky, D3DCOLOR clear = 0xFF00FF00)
    {
        dev.get()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear, 1.0f, 0);
        renderStats().reset();
        sky.render(false, nullptr);
        const RenderStats counted = renderStats();
        endScene();
        advanceRenderFrame();
        return counted;
    }

    // One render with a context (the clouds' and the rain's batches) with the statistics it counted.
    RenderStats drawWithContext(JHorizon& sky, D3DCOLOR clear = 0xFF00FF00)
    {
        dev.get()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear, 1.0f, 0);
        renderStats().reset();
        COrderSorter sorter;
        beginScene();
        sky.render(false, &sorter);
        sorter.flush();
        const RenderStats counted = renderStats();
        endScene();
        advanceRenderFrame();
        return counted;
    }

    uint32_t centrePixel() { return dev.readBackBufferPixel(kCentre, kCentre); }

    JPtr<JCamera> m_camera;
};

const CMatrix kLookUp = CMatrix::rotationX(-kSkyHalfPi);
const CMatrix kLookDown = CMatrix::rotationX(kSkyHalfPi);

} // namespace

// The demonstration: day, sunset and night, the zenith and the horizon against skyColor.
TEST_F(SkyDevice, DaySunsetAndNightMatchTheSkyColour)
{
    JPtr<JHorizon> sky = gameSky();
    const struct {
        float angle;
        const char* name;
    } times[] = {{0.0f, "day"}, {kSkyHalfPi, "sunset"}, {1.9f, "night"}};
    for (const auto& time : times) {
        SCOPED_TRACE(time.name);
        sky->setSunAngle(time.angle);

        // The horizon straight ahead (+z): a right angle from the sun, whatever its height.
        lookWith(CMatrix());
        drawBackground(*sky);
        sky->updateSkyState();
        const uint32_t horizon = rgbOf(sky->skyColor(kSkyHalfPi, kSkyHalfPi));
        EXPECT_TRUE(Testing::closeTo(centrePixel(), horizon, 4)) << hex(centrePixel()) << " vs " << hex(horizon);

        // The zenith: the sun itself at noon, else the sky colour at the sun's angle from it.
        lookWith(kLookUp);
        drawBackground(*sky);
        if (time.angle == 0.0f) {
            EXPECT_TRUE(Testing::closeTo(centrePixel(), 0xFFFFFF, 6)) << "the sun: " << hex(centrePixel());
        } else {
            const uint32_t zenith = rgbOf(sky->skyColor(0.0f, time.angle));
            EXPECT_TRUE(Testing::closeTo(centrePixel(), zenith, 4)) << hex(centrePixel()) << " vs " << hex(zenith);
        }

        // A wide view towards the sun's side (the moon's by night), up from the horizon, to look at;
        // the frame's update lets the stars twinkle.
        lookWith(CMatrix::rotationX(-0.35f) * CMatrix::rotationY(time.angle > 1.8f ? kSkyHalfPi : -kSkyHalfPi), 1.6f);
        sky->update();
        drawBackground(*sky);
        saveShot(std::string("sky_") + time.name);
    }

    // By night the moon (opposite the evening sun, on the +x horizon) is opaque and the stars show.
    EXPECT_FALSE(sky->visibleStars().empty());
    lookWith(CMatrix::rotationY(kSkyHalfPi));
    drawBackground(*sky);
    const uint32_t moon = centrePixel();
    EXPECT_GT((moon >> 16) & 0xFF, 150u) << "the moon: " << hex(moon);
}

// The sun light on the real sky: at noon straight down with the day's sun and sky light, on the
// horizon along +x with the sunset's; each new angle reaches the device light through the values.
TEST_F(SkyDevice, TheSunLightFollowsTheSunAngle)
{
    JPtr<JHorizon> sky = gameSky();
    JPtr<JSunLight> sun = makeJ<JSunLight>(*sky);
    ASSERT_NE(sun->getTransformValue(), nullptr);
    JCamera::applyViewProjection(nullptr);
    viewState().view = CMatrix();
    const struct {
        float angle;
        CVector3f direction;
    } cases[] = {{0.0f, {0, -1, 0}}, {kSkyHalfPi, {1, 0, 0}}, {0.0f, {0, -1, 0}}};
    auto expectColour = [](const D3DCOLORVALUE& c, const CVector3f& expected, const char* what) {
        EXPECT_NEAR(c.r, expected.x, 1e-5f) << what;
        EXPECT_NEAR(c.g, expected.y, 1e-5f) << what;
        EXPECT_NEAR(c.b, expected.z, 1e-5f) << what;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        sky->setSunAngle(c.angle);
        advanceRenderFrame();
        sun->updateDeviceLight();
        ASSERT_TRUE(sun->hasDeviceIndex());
        D3DLIGHT9 l{};
        ASSERT_EQ(dev.get()->GetLight(sun->getDeviceIndex(), &l), D3D_OK);
        const CSkyState expected = deriveSkyState(sky->weather(), c.angle);
        EXPECT_EQ(l.Type, D3DLIGHT_DIRECTIONAL);
        EXPECT_NEAR(l.Direction.x, c.direction.x, 1e-5f);
        EXPECT_NEAR(l.Direction.y, c.direction.y, 1e-5f);
        EXPECT_NEAR(l.Direction.z, c.direction.z, 1e-5f);
        expectColour(l.Diffuse, expected.sunLight, "sun light");
        expectColour(l.Specular, expected.sunLight, "specular, built at noon");
        expectColour(l.Ambient, expected.ambientLight, "sky light");
    }
    // The day's and the sunset's lights differ, so the values really followed the angle.
    EXPECT_NE(deriveSkyState(sky->weather(), 0.0f).sunLight, deriveSkyState(sky->weather(), kSkyHalfPi).sunLight);
    EXPECT_FALSE(sky->sunLightDependency().dependants().empty());
}

// The flat cloud layer's cap in the dome buffer after the band, tinted with the clouds colour of
// the derived state; its indices after the band's, pointing at it.
TEST_F(SkyDevice, TheCloudCapLiesInTheDomeBuffer)
{
    JPtr<JHorizon> sky = gameSky("overcast");
    sky->updateSkyState();
    ASSERT_NE(sky->domeBuffer(), nullptr);
    std::vector<CSkyVertex> cap(kCloudCapVertexCount);
    writeCloudCapVertices(cap.data(), sky->weather().metaballRadius[1]);
    const CVector3f clouds = sky->skyState().clouds;
    const uint32_t tint = colourBytes(clouds.x, clouds.y, clouds.z, 0.0f) & 0x00FFFFFFu;
    {
        CBufferLock lock(sky->domeBuffer(), 0, 0, D3DLOCK_READONLY);
        const CSkyVertex* v = lock.as<CSkyVertex>();
        ASSERT_NE(v, nullptr);
        for (uint32_t i = 0; i < kCloudCapVertexCount; ++i) {
            const CSkyVertex& got = v[kSkyCloudCapVertex + i];
            ASSERT_EQ(got.x, cap[i].x) << i;
            ASSERT_EQ(got.y, cap[i].y) << i;
            ASSERT_EQ(got.z, cap[i].z) << i;
            ASSERT_EQ(got.u, cap[i].u) << i;
            ASSERT_EQ(got.v, cap[i].v) << i;
            ASSERT_EQ(got.diffuse, (cap[i].diffuse & 0xFF000000u) | tint) << i;
        }
        EXPECT_EQ(v[kSkyCloudCapVertex].diffuse >> 24, 255u) << "the apex is opaque";
        EXPECT_EQ(v[kSkyCloudCapVertex + kCloudCapVertexCount - 1].diffuse >> 24, 0u) << "the rim is clear";
        EXPECT_EQ(v[kSkyCloudCapVertex + kCloudCapVertexCount - 1].y, 0.0f) << "the rim is at height 0";
    }
    std::vector<uint16_t> indices(kCloudCapIndexCount);
    writeCloudCapIndices(indices.data(), uint16_t(kSkyCloudCapVertex));
    CIndexBufferLock lock(sky->indexBuffer(), 0, 0, D3DLOCK_READONLY);
    const uint16_t* got = lock.as<uint16_t>();
    ASSERT_NE(got, nullptr);
    EXPECT_TRUE(std::equal(indices.begin(), indices.end(), got + kSkyBandIndexCount));
    EXPECT_EQ(got[kSkyBandIndexCount], kSkyCloudCapVertex) << "the first triangle starts at the apex";
}

TEST_F(SkyDevice, FogStatesFollowTheHorizon)
{
    JPtr<JHorizon> sky = gameSky();
    sky->setSunAngle(1.2f);
    IDirect3DDevice9* d = dev.get();
    const struct {
        CMatrix turn;
        bool environmentMap;
    } cases[] = {{CMatrix(), false}, {CMatrix::rotationY(-kSkyHalfPi), false}, {CMatrix::rotationY(-kSkyHalfPi), true}};
    for (const auto& c : cases) {
        lookWith(c.turn);
        environmentMapPass() = c.environmentMap;
        d->SetRenderState(D3DRS_FOGENABLE, FALSE);
        drawBackground(*sky);
        const CVector3f fog = skyFogColour(sky->skyState(), &c.turn, skyDomeTurn(1.2f), c.environmentMap);
        DWORD value = 0;
        d->GetRenderState(D3DRS_FOGCOLOR, &value);
        EXPECT_EQ(value & 0xFFFFFF, colourBytes(fog.x, fog.y, fog.z, 0) & 0xFFFFFF);
        d->GetRenderState(D3DRS_FOGVERTEXMODE, &value);
        EXPECT_EQ(value, DWORD(D3DFOG_EXP));
        d->GetRenderState(D3DRS_FOGDENSITY, &value);
        float density = 0;
        std::memcpy(&density, &value, sizeof density);
        EXPECT_EQ(density, sky->weather().fogDensity);
        d->GetRenderState(D3DRS_RANGEFOGENABLE, &value);
        EXPECT_EQ(value, DWORD(TRUE));
        d->GetRenderState(D3DRS_FOGENABLE, &value);
        EXPECT_EQ(value, DWORD(TRUE));
    }
}

// With a context the sky adds its batches and draws no dome: from the ground only the upper cloud
// layer (the particle clouds are too far above), which lies over the camera, not below it.
TEST_F(SkyDevice, ARenderWithAContextDrawsTheCloudsButNoDome)
{
    JPtr<JHorizon> sky = gameSky();
    lookWith(kLookDown);
    const RenderStats counted = drawWithContext(*sky);
    EXPECT_EQ(counted.drawCalls, 1);
    EXPECT_EQ(counted.primitives, 496);
    EXPECT_EQ(counted.vertices, 273);
    EXPECT_EQ(sky->cloudDrawStats().layers, 1u);
    EXPECT_EQ(sky->cloudDrawStats().particleLocks, 0u);
    EXPECT_EQ(centrePixel(), 0x00FF00u) << "nothing was drawn below the horizon";
}

// The flat layers and the particle clouds by the camera's height (the clear weather: R1 = 30, the
// layers' apexes at 2726 and 2777): from the ground the upper layer, at cloud height both layers
// and the particles, just above the upper apex the lower layer seen from above with particles,
// high above the lower layer alone and no particle pass at all (no lock of the shared buffer).
TEST_F(SkyDevice, CloudLayersAndParticlesByTheCameraHeight)
{
    JPtr<JHorizon> sky = gameSky();
    sky->updateSkyState();
    ASSERT_NE(sky->flatCloudMaterial(), nullptr);
    ASSERT_NE(sky->particleCloudMaterial(), nullptr);
    ASSERT_FALSE(sky->cloudParticles().empty());
    EXPECT_EQ(sky->rainMaterial(), nullptr) << "the clear weather does not rain";
    const struct {
        const char* name;
        float height;
        CMatrix turn;
        uint32_t layers;
        bool particles;
    } cases[] = {{"clouds_ground", 0.0f, kLookUp, 1, false},
                 {"clouds_between", 2750.0f, CMatrix::rotationX(-0.2f), 3, true},
                 {"clouds_above", 2800.0f, CMatrix::rotationX(0.3f), 2, true},
                 {"clouds_high", 4000.0f, kLookDown, 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lookWith(c.turn * CMatrix::translation(0.0f, c.height, 0.0f), 1.6f);
        const uint32_t locks = sky->cloudDrawStats().particleLocks;
        const RenderStats counted = drawWithContext(*sky, 0xFF000040);
        EXPECT_EQ(sky->cloudDrawStats().layers, c.layers);
        EXPECT_EQ(sky->cloudDrawStats().particleLocks - locks, c.particles ? 1u : 0u);
        const std::size_t quads = sky->cloudDrawStats().particleQuads;
        EXPECT_EQ(quads > 0, c.particles);
        const int32_t layers = int32_t(std::popcount(c.layers));
        EXPECT_EQ(counted.drawCalls, layers + (quads > 0 ? 1 : 0));
        EXPECT_EQ(counted.primitives, layers * 496 + int32_t(2 * quads));
        saveShot(c.name);
        if (c.height == 0.0f || c.height == 4000.0f) {
            // Straight up at the layer's apex, or straight down on it: the cloud image (the game's
            // own, thin in places) lightens the dark blue.
            const uint32_t pixel = centrePixel();
            EXPECT_GT((pixel >> 16) & 0xFF, 0x10u) << hex(pixel);
            EXPECT_GT((pixel >> 8) & 0xFF, 0x10u) << hex(pixel);
        }
    }
}

// The rain of the example: speed (0, -10, 0), blur time 50 ms, drop size 0.1, 6 drops per cubic
// unit: a cube of edge 10, streaks 0.6 long drawn with the colour's alpha over 6, 6000 quads in one
// draw, after the clouds.
TEST_F(SkyDevice, RainStreaksAroundTheCamera)
{
    JPtr<JHorizon> sky = gameSky();
    const std::string presets = "\"example rain\" { basedOn \"clear\" "
                                "rain { blurTimeMS 50 density 6 dropSize 0.1 colorI 255 255 255 240 "
                                "speed 0 -10 0 texture \"drop.tga\" } }";
    CStructuredDataText text;
    text.open(presets.data(), presets.size());
    sky->readWeather(text, "sky");
    sky->setWeather("example rain");
    lookWith(CMatrix::rotationX(0.3f));
    const RenderStats counted = drawWithContext(*sky, 0xFF202020);
    ASSERT_NE(sky->rainMaterial(), nullptr);
    EXPECT_EQ(sky->rainDrops().size(), kRainDropCount);
    EXPECT_EQ(counted.drawCalls, 2) << "the upper cloud layer and the rain";
    EXPECT_EQ(counted.primitives, 496 + int32_t(2 * kRainDropCount));
    EXPECT_EQ(counted.vertices, 273 + int32_t(4 * kRainDropCount));
    const auto& colours = sky->rainMaterial()->vector4Parameters();
    auto colour = colours.find("color");
    ASSERT_NE(colour, colours.end());
    EXPECT_NEAR(colour->second.value->getValue().w, (240.0f / 255.0f) / 6.0f, 1e-5f);
    saveShot("rain_streaks");
    // Streaks lighten the dark background somewhere in the view.
    int lit = 0;
    for (UINT y = 4; y < kSide; y += 8)
        for (UINT x = 4; x < kSide; x += 8)
            lit += (dev.readBackBufferPixel(x, y) & 0xFF) > 0x24 ? 1 : 0;
    EXPECT_GT(lit, 0);

    // The game's own rain under its overcast clouds.
    sky->setWeather("rain");
    const RenderStats game = drawWithContext(*sky, 0xFF202020);
    ASSERT_NE(sky->rainMaterial(), nullptr);
    EXPECT_EQ(game.drawCalls, 2);
    saveShot("rain_game");
}

TEST_F(SkyDevice, BackgroundStatistics)
{
    JPtr<JHorizon> sky = gameSky();
    lookWith(CMatrix());
    const RenderStats day = drawBackground(*sky);
    EXPECT_EQ(day.drawCalls, 5);
    EXPECT_EQ(day.primitives, 100);
    EXPECT_EQ(day.vertices, 95);

    sky->setSunAngle(1.9f);
    const RenderStats night = drawBackground(*sky);
    const int32_t stars = int32_t(sky->visibleStars().size());
    ASSERT_GT(stars, 0);
    EXPECT_EQ(night.drawCalls, 6);
    EXPECT_EQ(night.primitives, 100 + stars);
    EXPECT_EQ(night.vertices, 95 + stars);
}

TEST_F(SkyDevice, ImagesHoldTheTexelsOfTheSunAngleAndFollowIt)
{
    JPtr<JHorizon> sky = gameSky();
    lookWith(CMatrix());
    drawBackground(*sky);
    auto* map = dynamic_cast<JModelTextureMap*>(sky->material(JHorizon::DomeBand)->getTextureMap("mainMap"));
    ASSERT_NE(map, nullptr);
    auto* image = dynamic_cast<JSkyDomeImage*>(map->getTextureValue());
    ASSERT_NE(image, nullptr);
    for (float angle : {0.0f, 1.2f}) {
        sky->setSunAngle(angle);
        EXPECT_FALSE(image->isValid()) << "a new sun angle makes the image stale";
        auto* texture = static_cast<IDirect3DTexture9*>(image->getInterface());
        ASSERT_NE(texture, nullptr);
        std::vector<uint32_t> expected(kSkyImageMaxSide * 32, 0);
        fillSkyImageTexels(SkyImageKind::Dome, sky->skyState(), 128, 32, expected.data(), kSkyImageMaxSide);
        const std::vector<uint32_t> texels = Testing::readTextureTexels(texture);
        ASSERT_EQ(texels.size(), 128u * 32u);
        for (uint32_t y = 0; y < 32; ++y)
            for (uint32_t x = 0; x < 128; ++x)
                ASSERT_EQ(texels[y * 128 + x] & 0xFFFFFF, expected[y * kSkyImageMaxSide + x] & 0xFFFFFF)
                    << x << ", " << y;
    }
}

TEST_F(SkyDevice, StarsTwinkleAndComeBackAfterADeviceLoss)
{
    JPtr<JHorizon> sky = gameSky();
    sky->setSunAngle(1.9f);
    lookWith(CMatrix());
    drawBackground(*sky);
    ASSERT_NE(sky->starBuffer(), nullptr);

    frameClock().time = 12345;
    sky->update();
    {
        CBufferLock lock(sky->starBuffer());
        const CStarVertex* v = lock.as<CStarVertex>();
        ASSERT_NE(v, nullptr);
        for (std::size_t i = 0; i < sky->visibleStars().size(); ++i) {
            const uint8_t alpha = starTwinkleAlpha(sky->visibleStars()[i], 12.345f);
            ASSERT_EQ(v[i].diffuse, (uint32_t(alpha) << 24) | 0xFFFFFFu) << i;
        }
    }

    // A lost device takes the star buffer; the twinkle waits, and the next draw makes it again.
    sky->onLostDevice();
    EXPECT_EQ(sky->starBuffer(), nullptr);
    sky->update();
    EXPECT_EQ(drawBackground(*sky).drawCalls, 6);
    EXPECT_NE(sky->starBuffer(), nullptr);
    frameClock().time = 0;
}

TEST_F(SkyDevice, StarFilesThatAreDamagedOrEmpty)
{
    try {
        skyWithStars("10 20 1\n30 forty 1\n");
        FAIL() << "a damaged star file is refused";
    } catch (const CStructuredDataText::exception& e) {
        EXPECT_NE(std::string(e.what()).find("Float expected"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("line"), std::string::npos) << e.what();
    }

    JPtr<JHorizon> empty = skyWithStars("// no stars\n");
    empty->setSunAngle(2.5f);
    lookWith(CMatrix());
    EXPECT_EQ(drawBackground(*empty).drawCalls, 5);
    EXPECT_EQ(empty->starBuffer(), nullptr);
}

TEST_F(SkyDevice, AnImageWithoutTextureLeavesTheRestOfTheSky)
{
    setSkyTextureCreator([](SkyImageKind kind, UINT w, UINT h, IDirect3DTexture9** t) -> HRESULT {
        if (kind == SkyImageKind::Dome) {
            *t = nullptr;
            return E_OUTOFMEMORY;
        }
        return D3DXCreateTexture(getDevice(), w, h, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, t);
    });
    JPtr<JHorizon> sky = gameSky();
    sky->setSunAngle(kSkyHalfPi);
    lookWith(kLookUp);
    EXPECT_NO_THROW(drawBackground(*sky));
    const uint32_t zenith = rgbOf(sky->skyColor(0.0f, kSkyHalfPi));
    EXPECT_TRUE(Testing::closeTo(centrePixel(), zenith, 4)) << hex(centrePixel()) << " vs " << hex(zenith);
    auto* map = dynamic_cast<JModelTextureMap*>(sky->material(JHorizon::DomeBand)->getTextureMap("mainMap"));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->getTexture(), nullptr);
}

TEST_F(SkyDevice, WeatherChangesRebuildTheSky)
{
    JPtr<JHorizon> sky = gameSky();
    lookWith(CMatrix());
    drawBackground(*sky);
    JMaterial2* before = sky->material(JHorizon::Sun);
    ASSERT_NE(before, nullptr);
    EXPECT_TRUE(sky->isRegistered());
    sky->setWeather("overcast");
    EXPECT_TRUE(sky->isChanged());
    EXPECT_EQ(sky->material(JHorizon::Sun), nullptr) << "materials are dropped at once";
    EXPECT_EQ(sky->domeBuffer(), nullptr) << "and the device data with them";
    drawBackground(*sky);
    EXPECT_NE(sky->domeBuffer(), nullptr);
    EXPECT_FLOAT_EQ(sky->skyState().sunGradientPower, 6.0f) << "the new weather shows";
    EXPECT_THROW(sky->setWeather("hail"), std::runtime_error);
}

// The flat layers' texture reaches their material at each draw; when the device goes the material
// lets go of it with the rest of the sky's device data, so no texture outlives the device.
TEST_F(SkyDevice, TheCloudLayersKeepNoTexturePastTheDevice)
{
    JPtr<JHorizon> sky = gameSky();
    lookWith(kLookUp);
    drawWithContext(*sky);
    ASSERT_EQ(sky->cloudDrawStats().layers, 1u);
    auto* clouds = dynamic_cast<JTextureValue*>(sky->weather().flatTexture.get());
    ASSERT_NE(clouds, nullptr);
    IDirect3DBaseTexture9* texture = clouds->getInterface();
    ASSERT_NE(texture, nullptr);
    const auto heldByMaterial = [&]() -> IDirect3DBaseTexture9* {
        const auto& textures = sky->flatCloudMaterial()->textures();
        const auto it = textures.find("mainTex");
        return it != textures.end() && it->second.value ? it->second.value->getInterface() : nullptr;
    };
    EXPECT_EQ(heldByMaterial(), texture);

    sky->onDestroyDevice();
    EXPECT_EQ(heldByMaterial(), nullptr);
}
