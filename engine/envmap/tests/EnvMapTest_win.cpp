// Environment maps on a real device: a paraboloid generator over a red box on +x and a green box
// above, its map and its Fresnel texture read back; render modes frame by frame;
// device resets and re-creation; the map before a device exists.
#include <gtest/gtest.h>

#include <d3dx9.h>

#include <vector>

#include "engine/core/WorldTransform.h"
#include "engine/device/Device_win.h"
#include "engine/device/tests/DeviceFixture_win.h"
#include "engine/envmap/EnvMapGen_win.h"
#include "engine/envmap/EnvMapPass.h"
#include "engine/envmap/FresnelReflectionTex_win.h"
#include "engine/envmap/FresnelTexels.h"
#include "engine/scene/Camera.h"
#include "engine/scene/DeviceCamera_win.h"
#include "engine/scene/ViewState.h"
#include "platform/d3dx_envmap/ParaboloidMap.h"

using namespace Tk3D;

namespace {

constexpr int32_t kMapSize = 64;
constexpr int32_t kFresnelSize = 32;
constexpr D3DCOLOR kRed = 0xFFFF0000, kGreen = 0xFF00FF00;

// A cube of one colour drawn with the fixed-function pipeline in its frame; counts its draws and
// updates and remembers whether it was drawn into an environment map.
class CColourBox : public JNode {
public:
    CColourBox(const CVector3f& centre, float half, D3DCOLOR colour) : m_half(half), m_colour(colour)
    {
        setTransform(CMatrix::translation(centre.x, centre.y, centre.z));
    }
    CColourBox(const CColourBox& source, CloneMap* map) : JNode(source, map) {}
    TK3D_SCENE_CLONE(CColourBox)

    void update() override { ++updates; }
    void render(bool, IRenderContext*) override
    {
        ++draws;
        drawnInPass = environmentMapPass();
        IDirect3DDevice9* d = getDevice();
        const CMatrix* toCamera = JNode::getToCameraMatrix(getFrameNode());
        const CMatrix world = toCamera ? *toCamera : CMatrix();
        const CMatrix identity;
        d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&world));
        d->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(&identity));
        setWorldTransformOwner(kNoWorldTransformOwner);
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d->SetRenderState(D3DRS_ZENABLE, TRUE);
        d->SetTexture(0, nullptr);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        struct Vertex {
            float x, y, z;
            D3DCOLOR colour;
        };
        const float h = m_half;
        const float corners[8][3] = {{-h, -h, -h}, {h, -h, -h}, {-h, h, -h}, {h, h, -h},
                                     {-h, -h, h},  {h, -h, h},  {-h, h, h},  {h, h, h}};
        const int faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 4, 5}, {2, 3, 6, 7}, {0, 2, 4, 6}, {1, 3, 5, 7}};
        std::vector<Vertex> triangles;
        for (const auto& f : faces)
            for (int i : {0, 1, 2, 2, 1, 3})
                triangles.push_back({corners[f[i]][0], corners[f[i]][1], corners[f[i]][2], m_colour});
        d->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        beginScene();
        d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(triangles.size() / 3), triangles.data(), sizeof(Vertex));
    }

    int updates = 0;
    int draws = 0;
    bool drawnInPass = false;

private:
    float m_half = 1;
    D3DCOLOR m_colour = 0;
};

int channel(uint32_t argb, int shift)
{
    return int((argb >> shift) & 0xFF);
}

class EnvironmentMaps : public Testing::DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        installDeviceCameraLink();
        JCamera::applyViewProjection(nullptr);
        makeScene(JEnvMapGen::Paraboloid);
    }
    // A generator of the kind with a red box out along +x and a green one above, under a new root.
    void makeScene(JEnvMapGen::Kind kind)
    {
        generator = makeJ<JEnvMapGen>(kMapSize, kind);
        red = makeJ<CColourBox>(CVector3f(40, 0, 0), 15.0f, kRed);
        green = makeJ<CColourBox>(CVector3f(0, 40, 0), 15.0f, kGreen);
        generator->addChild(red.get());
        generator->addChild(green.get());
        root = makeJ<JGroup>();
        root->addChild(generator.get());
    }
    void TearDown() override
    {
        JCamera::applyViewProjection(nullptr);
        setCameraDevice(nullptr);
        DeviceTest::TearDown();
    }
    // One frame as the engine's frame runs it: the root's update queues the generator, the render
    // step draws the queued maps before the root.
    void frame()
    {
        root->update();
        JEnvMapGen::renderQueued();
        root->render(false, nullptr);
        endScene();
        advanceRenderFrame();
    }
    // The map shows green straight up (the centre) and red along +x (the middle of the right edge).
    void expectMapShowsTheBoxes()
    {
        const std::vector<uint32_t> map = Testing::readTextureTexels(generator->planeTexture());
        ASSERT_EQ(map.size(), std::size_t(kMapSize * kMapSize));
        const int h = kMapSize / 2;
        EXPECT_EQ(map[h * kMapSize + h] & 0xFFFFFF, kGreen & 0xFFFFFF) << "centre";
        EXPECT_EQ(map[h * kMapSize + kMapSize - 1] & 0xFFFFFF, kRed & 0xFFFFFF) << "right edge";
        EXPECT_EQ(map[h * kMapSize + kMapSize - 4] & 0xFFFFFF, kRed & 0xFFFFFF) << "near the right edge";
    }

    JPtr<JEnvMapGen> generator;
    JPtr<CColourBox> red, green;
    JPtr<JGroup> root;
};

} // namespace

TEST_F(EnvironmentMaps, AParaboloidMapAndItsFresnelTextureShowTheBoxesWhereTheMappingPutsThem)
{
    JPtr<JEnvMap> map = generator->getEnvMap();
    JPtr<JFresnelReflectionTex> fresnel = makeJ<JFresnelReflectionTex>(3, kFresnelSize, map.get());
    fresnel->setRefractionIndex(1.333f);
    fresnel->setLight(makeJ<JDirectionalLight>(CVector3f(), CVector3f(1, 1, 1), CVector3f(1, 1, 1)).get());

    frame();
    EXPECT_GT(red->draws, 0);
    EXPECT_TRUE(red->drawnInPass);
    EXPECT_FALSE(environmentMapPass());
    EXPECT_FALSE(isInScene());
    expectMapShowsTheBoxes();
    EXPECT_EQ(map->getInterface(), generator->planeTexture());

    // The Fresnel texture: the map's colours weighted by the reflectance of each texel's direction.
    IDirect3DBaseTexture9* shaded = fresnel->getInterface();
    ASSERT_NE(shaded, nullptr);
    ASSERT_EQ(shaded->GetType(), D3DRTYPE_TEXTURE);
    const std::vector<uint32_t> texels = Testing::readTextureTexels(static_cast<IDirect3DTexture9*>(shaded));
    ASSERT_EQ(texels.size(), std::size_t(kFresnelSize * kFresnelSize));
    const int h = kFresnelSize / 2;
    const float normal = fresnelTerm(1.0f, 1.333f);
    const uint32_t centre = texels[h * kFresnelSize + h];
    EXPECT_NEAR(channel(centre, 8), 255 * normal, 1.0) << "green at normal incidence";
    EXPECT_EQ(channel(centre, 16), 0);
    EXPECT_NEAR(channel(centre, 24), 255 * (1 - normal), 1.0);
    const uint32_t side = texels[h * kFresnelSize + kFresnelSize - 1];
    const float grazing = fresnelTerm(Em::paraboloidDirection(kFresnelSize - 1, h, kFresnelSize).y, 1.333f);
    EXPECT_NEAR(channel(side, 16), 255 * grazing, 3.0) << "red towards grazing incidence";
    EXPECT_EQ(channel(side, 8), 0);
}

TEST_F(EnvironmentMaps, AHemisphereMapShowsTheBoxesSeenFromFarAbove)
{
    makeScene(JEnvMapGen::Hemisphere);
    JPtr<JEnvMap> map = generator->getEnvMap();

    frame();
    EXPECT_GT(red->draws, 0);
    expectMapShowsTheBoxes();
    EXPECT_EQ(map->getInterface(), generator->planeTexture());
    // Five eighths of the way to the right edge the map looks 51 degrees up, over the red box (up
    // to 31 degrees); a paraboloid map would look 26 degrees up there, into it.
    const std::vector<uint32_t> texels = Testing::readTextureTexels(generator->planeTexture());
    ASSERT_EQ(texels.size(), std::size_t(kMapSize * kMapSize));
    const int h = kMapSize / 2;
    EXPECT_NE(texels[h * kMapSize + h + h * 5 / 8] & 0xFFFFFF, kRed & 0xFFFFFF);
}

TEST_F(EnvironmentMaps, RenderModeOneRendersOnceAndAgainAfterAReset)
{
    frame();
    const int drawn = red->draws;
    EXPECT_EQ(drawn, 6) << "once per face";
    EXPECT_EQ(generator->renderMode(), JEnvMapGen::Idle);
    EXPECT_EQ(generator->renderer(), nullptr) << "released after a single render";
    const int updates = red->updates;
    frame();
    EXPECT_EQ(red->draws, drawn);
    EXPECT_EQ(red->updates, updates) << "an idle generator does not update its children";

    setDeviceRestored(false);
    EXPECT_EQ(generator->planeTexture(), nullptr);
    EXPECT_EQ(generator->renderMode(), JEnvMapGen::Once);
    ASSERT_EQ(dev.reset(), D3D_OK);
    setDeviceRestored(true);
    frame();
    EXPECT_EQ(red->draws, 2 * drawn);
    expectMapShowsTheBoxes();
}

TEST_F(EnvironmentMaps, RenderModeTwoRendersEveryFrameAndKeepsItsRenderer)
{
    generator->setRenderMode(JEnvMapGen::EveryFrame);
    frame();
    frame();
    EXPECT_EQ(red->draws, 12);
    EXPECT_NE(generator->renderer(), nullptr);
    EXPECT_EQ(JEnvMapGen::queuedCount(), 0u);
    expectMapShowsTheBoxes();
}

TEST_F(EnvironmentMaps, AMadeAgainDeviceRendersTheMapAndTheFresnelTextureAgain)
{
    JPtr<JEnvMap> map = generator->getEnvMap();
    JPtr<JFresnelReflectionTex> fresnel = makeJ<JFresnelReflectionTex>(3, kFresnelSize, map.get());
    fresnel->setLight(makeJ<JDirectionalLight>(CVector3f(), CVector3f(1, 1, 1), CVector3f(1, 1, 1)).get());
    frame();
    ASSERT_NE(fresnel->getInterface(), nullptr);

    // A new device: the Fresnel texture's create event comes before the generator's reset hands
    // the map its new texture.
    Testing::EngineTestDevice second(64, 64);
    ASSERT_TRUE(second.ok());
    setDevice(nullptr);
    EXPECT_EQ(map->getInterface(), nullptr);
    second.useAsEngineDevice();
    frame();
    IDirect3DBaseTexture9* shaded = nullptr;
    ASSERT_NO_THROW(shaded = fresnel->getInterface());
    ASSERT_NE(shaded, nullptr);
    const std::vector<uint32_t> texels = Testing::readTextureTexels(static_cast<IDirect3DTexture9*>(shaded));
    ASSERT_EQ(texels.size(), std::size_t(kFresnelSize * kFresnelSize));
    const int h = kFresnelSize / 2;
    EXPECT_GT(channel(texels[h * kFresnelSize + h], 8), 0) << "green again at the centre";
    expectMapShowsTheBoxes();
    setDevice(nullptr);
}

TEST_F(EnvironmentMaps, AMapTakenBeforeADeviceGetsItsTextureAtTheReset)
{
    setDevice(nullptr);
    JPtr<JEnvMapGen> early = makeJ<JEnvMapGen>(16, JEnvMapGen::Paraboloid);
    JPtr<JEnvMap> map = early->getEnvMap();
    EXPECT_EQ(map->getInterface(), nullptr);
    EXPECT_EQ(early->getEnvMap().get(), map.get()) << "one map per generator";
    early->validateIfChanged();
    useAsEngineDevice();
    ASSERT_NE(map->getInterface(), nullptr);
    EXPECT_EQ(map->getInterface(), early->planeTexture());

    JEnvMap* first = map.get();
    map = nullptr; // the last holder goes: the generator makes a new one next time
    JPtr<JEnvMap> again = early->getEnvMap();
    EXPECT_NE(again.get(), nullptr);
    EXPECT_EQ(again->getInterface(), early->planeTexture());
    (void)first;
}

TEST_F(EnvironmentMaps, FaceCamerasFollowTheGenerator)
{
    generator->setTransform(CMatrix::translation(1, 2, 3));
    generator->validateIfChanged();
    for (uint32_t face = 0; face < 6; ++face) {
        JCamera* camera = generator->faceCamera(face);
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->getParent(), generator.get());
        EXPECT_FLOAT_EQ(camera->getFOV(), 1.5707964f);
        EXPECT_FLOAT_EQ(camera->getNearPlane(), 10.0f);
        EXPECT_FLOAT_EQ(camera->getFarPlane(), 90000.0f);
        const CMatrix& world = camera->getWorldMatrix();
        EXPECT_FLOAT_EQ(world(3, 0), 1);
        EXPECT_FLOAT_EQ(world(3, 2), 3);
    }
    EXPECT_EQ(generator->getNumChildren(), 2u) << "the cameras are not in the child list";
    generator->setSize(32); // new cameras and a texture of the new size
    EXPECT_EQ(generator->faceCamera(0), nullptr);
    EXPECT_EQ(generator->planeTexture(), nullptr);
    generator->validateIfChanged();
    ASSERT_NE(generator->planeTexture(), nullptr);
    D3DSURFACE_DESC desc{};
    generator->planeTexture()->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 32u);
}
