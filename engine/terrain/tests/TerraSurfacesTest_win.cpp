// The terrain's surface types, objects, smoke and device textures on the real device: surface
// texts with their errors, the object tables tiled over cells and faded with distance, smoke
// columns, the water bump map, and all of it again after a device reset and a re-creation.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/effect/EffectValue_win.h"
#include "engine/modelgroup/ModelGroup_win.h"
#include "engine/modelgroup/tests/BlockBuilder.h"
#include "engine/render/OrderSorter.h"
#include "engine/resource/tests/MemoryMapping_win.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneQueries.h"
#include "engine/scenefile/SceneKindsTexture_win.h"
#include "engine/terrain/SmokeInstance_win.h"
#include "engine/terrain/SmokePuffs.h"
#include "engine/terrain/SurfaceEntries.h"
#include "engine/terrain/tests/TerraFixture_win.h"
#include "engine/text/StructuredDataText.h"
#include "engine/texture/ImageSequence_win.h"
#include "engine/texture/TextureGenerators_win.h"
#include "engine/texture/tests/ImageFiles.h"
#include "tests/support/MatrixNear.h"

using namespace Tk3D;
using namespace Tk3D::Terrain;
using namespace Tk3D::Terrain::Testing;

namespace {

constexpr uint32_t kGrassTexel = 0xFF30A030, kSandTexel = 0xFFD0B070;
// The objects' colour: "ambientAndDiffuse" of the faded materials.
constexpr uint32_t kObjectColour = 0xFFB2B2B2;

// Ground types: the texture "mainMap" (stage 0) with the vertex alpha that blends the types.
constexpr const char* kGroundEffect = R"(
technique Textured < string _pipe_maps = "mainMap 0"; >
{
    pass P0
    {
        Lighting = FALSE;
        FogEnable = FALSE;
        AlphaBlendEnable = TRUE;
        SrcBlend = SRCALPHA;
        DestBlend = INVSRCALPHA;
        VertexShader = NULL;
        PixelShader = asm {
            ps_2_0
            dcl t0.xy
            dcl v0
            dcl_2d s0
            texld r0, t0, s0
            mov r0.w, v0.w
            mov oC0, r0
        };
    }
}
technique Plain
{
    pass P0
    {
        Lighting = FALSE;
        VertexShader = NULL;
        PixelShader = asm {
            ps_2_0
            dcl v0
            mov oC0, v0
        };
    }
}
)";

// Objects: their colour, with the distance fade of "fadeMapPSXForm" (1 near, 0 far) as alpha, which
// the terrain's alpha test cuts.
constexpr const char* kTreesEffect = R"(
float4x4 toCamera : xformToCamera : register(c0);
float4x4 projection : xformProjection : register(c4);
float4x4 fadeMapPSXForm : register(c8);
float4 ambientAndDiffuse : register(c12);
technique Faded
{
    pass P0
    {
        Lighting = FALSE;
        FogEnable = FALSE;
        CullMode = NONE;
        AlphaBlendEnable = FALSE;
        VertexShader = asm {
            vs_1_1
            dcl_position v0
            m4x4 r0, v0, c0
            m4x4 oPos, r0, c4
            m4x4 r1, r0, c8
            mov oD0.xyz, c12
            mov oD0.w, r1.x
        };
        PixelShader = asm {
            ps_2_0
            dcl v0
            mov oC0, v0
        };
    }
}
)";

// Smoke: the puffs' vertex colours, blended.
constexpr const char* kSmokeEffect = R"(
technique Puffs
{
    pass P0
    {
        Lighting = FALSE;
        FogEnable = FALSE;
        CullMode = NONE;
        ZWriteEnable = FALSE;
        AlphaTestEnable = FALSE;
        AlphaBlendEnable = TRUE;
        SrcBlend = SRCALPHA;
        DestBlend = INVSRCALPHA;
        VertexShader = NULL;
        PixelShader = asm {
            ps_2_0
            dcl v0
            mov oC0, v0
        };
    }
}
)";

std::vector<uint8_t> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Runs `read` on readers over the texts (empty text: no reader) and gives its error, or "".
std::string loadError(const std::function<void(CStructuredDataText*, CStructuredDataText*, CStructuredDataText*)>& read,
                      const std::string& surfaces, const std::string& details = "", const std::string& smoke = "")
{
    try {
        CStructuredDataText s, d, k;
        s.open(surfaces.data(), surfaces.size());
        d.open(details.data(), details.size());
        k.open(smoke.data(), smoke.size());
        read(&s, details.empty() ? nullptr : &d, smoke.empty() ? nullptr : &k);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// A model group drawing one box (lo..hi) with one material.
JPtr<JModelGroup> boxObject(const std::string& name, const CVector3f& lo, const CVector3f& hi, JMaterial2* material)
{
    Tk3D::Testing::TestBlock b;
    b.meshes.resize(1);
    Tk3D::Testing::appendBox(b.meshes[0], lo, hi, 0);
    b.solidNodes = Tk3D::Testing::boxSolidTree(lo, hi);
    b.attributes = {{0, 0, -1}};
    auto group = makeJ<JModelGroup>(JPtr<JMappedMemory>(makeJ<Tk3D::Testing::CMemoryMapping>(b.build())),
                                    JModelGroup::MaterialVector{JPtr<JMaterial2>(material)});
    group->setName(name);
    return group;
}

class TerraSurfaces : public Terra {
protected:
    void SetUp() override
    {
        Terra::SetUp();
        installTextureSceneKinds();
        installTextureGenerators();
        m_files.makeFolder("Media\\terra\\shaders");
        m_files.makeFolder("Media\\textures");
        m_files.write("Media\\terra\\shaders\\trtype1.fx", bytesOf(kGroundEffect));
        m_files.write("Media\\terra\\shaders\\sand.fx", bytesOf(kGroundEffect));
        m_files.write("Media\\terra\\shaders\\trees.fx", bytesOf(kTreesEffect));
        m_files.write("Media\\terra\\shaders\\smoke.fx", bytesOf(kSmokeEffect));
        using namespace Tk3D::Testing::ImageFiles;
        m_files.write("Media\\textures\\grass.tga", tga(8, 8, 32, solid(kGrassTexel)));
        m_files.write("Media\\textures\\sand.tga", tga(8, 8, 32, solid(kSandTexel)));
        frameClock().time = 0;
    }
    void TearDown() override
    {
        scene = nullptr;
        frameClock().time = 0;
        Terra::TearDown();
    }

    void load(const std::string& surfaces, const std::string& details = "", const std::string& smoke = "")
    {
        const std::string error = loadError([&](CStructuredDataText* s, CStructuredDataText* d,
                                                CStructuredDataText* k) { terra->loadSurfaces(s, d, scene.get(), k); },
                                            surfaces, details, smoke);
        ASSERT_EQ(error, "");
    }
    std::string loadErrorOf(const std::string& surfaces, const std::string& details = "")
    {
        return loadError([&](CStructuredDataText* s, CStructuredDataText* d,
                             CStructuredDataText* k) { terra->loadSurfaces(s, d, scene.get(), k); },
                         surfaces, details);
    }

    // The scene of the objects of code 1: a group named by its column count `n` holding
    // n x m x 6 entries, boxes at the entries `boxes`, plain nodes elsewhere; entry k is named
    // "o<k>". An entry named "chimney" in a box's group gets smoke.
    void makeObjectScene(int n, int m, const std::vector<int>& boxes)
    {
        scene = makeJ<JScene>();
        auto table = makeJ<JGroup>();
        table->setName(std::to_string(n));
        auto material = makeJ<JMaterial2>(loadEffectValue("trees.fx", "terra/shaders").get());
        for (int k = 0; k < n * m * 6; ++k) {
            JPtr<JNode> entry;
            if (std::find(boxes.begin(), boxes.end(), k) != boxes.end())
                entry = boxObject("o" + std::to_string(k), {-40, 0, -40}, {40, 250, 40}, material.get());
            else
                entry = makeJ<JNode>();
            entry->setName("o" + std::to_string(k));
            table->addChild(entry.get());
        }
        scene->namedNodes["1"] = table;
    }

    // A camera `distance` units south of the ground point at sample (column, row), `above` over it.
    void lookAtSample(int column, int row, float distance, float above)
    {
        const float x = column * 256.0f, z = row * 256.0f;
        const float h = JTerra::sampleHeight(column, row);
        placeCamera({x, h + above, z - distance}, {x, h, z}, 60000);
    }

    JPtr<JScene> scene;
};

const char* const kTwoSurfaces = "1 1 1 100 1500 \"textures/grass.tga\" 1 1 1\n"
                                 "2 1 sand 0 0 \"textures/sand.tga\" {0.5 0.5 0.5}\n";

TEST_F(TerraSurfaces, SurfaceTextsAndTheirErrors)
{
    writeBlocks(1, 256);
    struct Case {
        const char* what;
        const char* surfaces;
        const char* error; // "" when the entry loads
    } cases[] = {
        {"code 256", "256 1 1 0 0 rock 1 1 1", "Invalid ID 256 for surface rock"},
        {"an effect by number", "1 1 1 0 0 rock 1 1 1", ""},
        {"an effect by file", "2 1 sand 0 0 rock 1 1 1", ""},
        {"an effect named by nothing", "3 1 water 0 0 rock 1 1 1", "No effect \"water.fx\" for surface rock"},
        {"a missing trtype file", "3 1 7 0 0 rock 1 1 1", "trtype7.fx"},
        {"a scene without a scene", "4 1 1 0 0 \"ground.scn\" 1 1 1", "no scene was given"},
    };
    for (const Case& c : cases) {
        makeTerra(1);
        terra->setSurfaceLayers({});
        const std::string error = loadErrorOf(c.surfaces);
        if (*c.error == 0) {
            EXPECT_EQ(error, "") << c.what;
            EXPECT_EQ(terra->getSurfaceLayers().size(), 1u) << c.what;
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
            EXPECT_TRUE(terra->getSurfaceLayers().empty()) << c.what << ": a failed entry keeps nothing";
        }
    }

    // By number and by file.
    makeTerra(1);
    terra->setSurfaceLayers({});
    load(kTwoSurfaces);
    ASSERT_EQ(terra->getSurfaceLayers().size(), 2u);
    const JTerra::CSurfaceLayer& grass = terra->getSurfaceLayers()[0];
    const JTerra::CSurfaceLayer& sand = terra->getSurfaceLayers()[1];
    EXPECT_EQ(grass.effectNumber, 1);
    EXPECT_FALSE(grass.namedByFile);
    EXPECT_EQ(sand.effectNumber, -1);
    EXPECT_TRUE(sand.namedByFile);
    EXPECT_EQ(sand.colour, 0xFF808080u);
    EXPECT_EQ(terra->objectFadeLimit(), 1500.0f);
    ASSERT_TRUE(grass.mainMap);
    EXPECT_EQ(grass.material->getTextureMap("mainMap"), grass.mainMap.get());
    EXPECT_EQ(sand.material->materialProperty().get().Diffuse.r, 1.0f); // twice the colour

    // Detail textures only with the setting on; the range multiplier scales near and far.
    const std::string details = "1 4 \"textures/grass.tga\"\n";
    for (bool on : {true, false}) {
        makeTerra(1);
        terra->setSurfaceLayers({});
        terraSettings().detailTextures = on;
        terraSettings().detailRangeMultiplier = 2;
        ASSERT_EQ(loadErrorOf(kTwoSurfaces, details), "");
        const JTerra::CSurfaceLayer& layer = terra->getSurfaceLayers()[0];
        EXPECT_EQ(bool(layer.detailMap), on);
        EXPECT_EQ(layer.material->getTextureMap("detailMap") != nullptr, on);
        EXPECT_EQ(layer.farDistance, 3000.0f);
    }
    terraSettings() = TerraSettings();

    // Damaged object groups and a 33rd type, each refused with its message; the types read before
    // stay.
    struct Damaged {
        const char* what;
        std::function<void()> make;
        const char* error;
    } damaged[] = {
        {"a group name that is no number",
         [&] {
             makeObjectScene(1, 1, {});
             scene->namedNodes["1"]->setName("trees");
         },
         "its name must be a positive number"},
        {"a wrong child count",
         [&] {
             makeObjectScene(1, 1, {});
             static_cast<JGroup*>(scene->namedNodes["1"].get())->removeChildAt(0);
         },
         "not a whole number of rows of 6"},
    };
    for (const Damaged& d : damaged) {
        makeTerra(1);
        terra->setSurfaceLayers({});
        d.make();
        const std::string error = loadErrorOf("2 1 sand 0 0 rock 1 1 1\n1 1 1 100 1500 rock 1 1 1\n");
        EXPECT_NE(error.find(d.error), std::string::npos) << d.what << ": " << error;
        EXPECT_EQ(terra->getSurfaceLayers().size(), 1u) << d.what;
    }
    scene = nullptr;
    makeTerra(1);
    terra->setSurfaceLayers({});
    std::string many;
    for (int code = 0; code < 33; ++code)
        many += std::to_string(code) + " 1 1 0 0 rock 1 1 1\n";
    EXPECT_EQ(loadErrorOf(many), "A terrain has at most 32 surface types");
    EXPECT_EQ(terra->getSurfaceLayers().size(), 32u);
}

TEST_F(TerraSurfaces, ObjectsTileOverCellsStandOnTheGroundAndCarrySmoke)
{
    writeBlocks(1, 256);
    makeTerra(1);
    terra->setSurfaceLayers({});
    makeObjectScene(2, 2, {0, 5, 7});
    // A chimney inside object 5 gets the smoke of the group named like the surface entry.
    auto chimney = makeJ<JNode>();
    chimney->setName("chimney");
    chimney->setTransform(CMatrix::translation(10, 240, 0));
    static_cast<JGroup*>(static_cast<JGroup*>(scene->namedNodes["1"].get())->getChild(5))->addChild(chimney.get());
    load("1 1 1 100 1500 \"textures/grass.tga\" 1 1 1\n", "", "\"textures/grass.tga\" { chimney {0.2 0.3 0.4} 3 }");
    terra->makeCurrent();

    const JTerra::CSurfaceLayer& layer = terra->getSurfaceLayers()[0];
    ASSERT_EQ(layer.columns, 2);
    ASSERT_EQ(layer.rows, 2);
    ASSERT_EQ(layer.objects.size(), 24u);
    EXPECT_TRUE(layer.fadeMap && layer.fadeMap2);
    EXPECT_EQ(layer.objects[1], nullptr) << "plain nodes leave empty entries";
    // The boxes share one "trees.fx" clone of their material, bound to the fade maps.
    auto* box0 = dynamic_cast<JModelGroup*>(layer.objects[0].get());
    auto* box7 = dynamic_cast<JModelGroup*>(layer.objects[7].get());
    ASSERT_TRUE(box0 && box7);
    EXPECT_EQ(box0->materials()[0], box7->materials()[0]);
    EXPECT_EQ(box0->materials()[0]->getTextureMap("fadeMap"), layer.fadeMap.get());
    EXPECT_EQ(box0->materials()[0]->getTextureMap("fadeMapPS"), layer.fadeMap2.get());
    // The smoke template placed at the chimney, scaled by its size.
    auto* withChimney = static_cast<JGroup*>(layer.objects[5].get());
    auto* smoke = dynamic_cast<JSmokeInstance*>(withChimney->getChild(withChimney->getNumChildren() - 1));
    ASSERT_NE(smoke, nullptr);
    EXPECT_EQ(smoke->colour().y, 0.3f);
    Tk3D::Testing::expectMatrixNear(smoke->getTransform(),
                                    CMatrix::scaling(3, 3, 3) * CMatrix::translation(10, 240, 0));

    // Corners whose type has objects, all in range or all out of range.
    auto corners = [&](int column, int row, bool inRange) {
        int columns[4], rows[4];
        cellCornerSamples(column, row, columns, rows);
        std::array<JTerra::CCellCorner, 4> out;
        for (int k = 0; k < 4; ++k) {
            out[size_t(k)].position = {columns[k] * 256.0f, JTerra::sampleHeight(columns[k], rows[k]),
                                       rows[k] * 256.0f};
            out[size_t(k)].surface = 0;
            out[size_t(k)].inRange = inRange;
        }
        return out;
    };
    auto cell = [&](int column, int row, bool inRange = true) {
        const auto c = corners(column, row, inRange);
        const JTerra::CCellCorner raw[4] = {c[0], c[1], c[2], c[3]};
        return terra->getCellObjects(column, row, raw);
    };
    auto names = [](JGroup* group) {
        std::string out;
        for (size_t p = 0; group && p < group->getNumChildren(); ++p) {
            auto* part = static_cast<JGroup*>(group->getChild(p));
            for (size_t k = 0; k < part->getNumChildren(); ++k)
                out += part->getChild(k)->name() + " ";
            out += "| ";
        }
        return out;
    };

    EXPECT_EQ(cell(40, 41, false), nullptr) << "all four corners out of range";
    EXPECT_EQ(terra->objectCacheSize(), 0u);
    // Cell (0, 0) takes entries 0..5: boxes 0 and 5; (1, 0) takes 6..11: box 7.
    EXPECT_EQ(names(cell(0, 0)), "o0 | o5 | ");
    EXPECT_EQ(names(cell(1, 0)), "o7 | ");
    EXPECT_EQ(cell(0, 1), nullptr) << "row 1 of the table holds no box";
    // The table repeats every N = 2 columns and M = 2 rows.
    EXPECT_EQ(names(cell(2, 0)), names(cell(0, 0)));
    EXPECT_EQ(names(cell(5, 2)), names(cell(1, 0)));
    EXPECT_EQ(names(cell(8, 6)), names(cell(0, 0)));
    // Cached: the same group again.
    EXPECT_EQ(cell(0, 0), cell(0, 0));
    EXPECT_EQ(terra->objectCacheSize(), 6u);
    // Mask 2 reaches the placed objects.
    EXPECT_EQ(cell(2, 0)->getMask(2), 0xFFFFFFFFul);

    // Each part stands on its triangle: the origin of the cell lands on the ground plane.
    JGroup* placed = cell(10, 20);
    ASSERT_NE(placed, nullptr);
    const auto c = corners(10, 20, true);
    for (size_t p = 0; p < placed->getNumChildren(); ++p) {
        const CMatrix& m = placed->getChild(p)->getTransform();
        // A point at the cell's centre relative to its corner.
        const CVector3f local(128, 0, 128);
        const CVector3f world = m.transformCoord(local);
        EXPECT_FLOAT_EQ(world.x, 10 * 256.0f + 128);
        EXPECT_FLOAT_EQ(world.z, 20 * 256.0f + 128);
        // Corners 0 and 1 are the diagonal both triangles share: its midpoint is the centre.
        EXPECT_NEAR(world.y, (c[0].position.y + c[1].position.y) / 2, 1e-2f);
    }

    // Point queries reach the placed objects: box o0 stands at the cell's corner (10, 20).
    terra->setMask(2, 1, 0, 1);
    sceneQueries().collisionMask = 1;
    sceneQueries().pickMask = 1; // what model groups answer to
    const CVector3f inBox(10 * 256.0f + 5, JTerra::sampleHeight(10, 20) + 100, 20 * 256.0f + 5);
    EXPECT_GT(terra->objectsBox().max.y, 249.0f);
    EXPECT_NE(terra->containsPoint(inBox), 0);
    EXPECT_EQ(terra->containsPoint(inBox + CVector3f(0, 1000, 0)), 0) << "above every object";
    EXPECT_EQ(terra->containsPoint(inBox + CVector3f(128, 0, 0)), 0) << "beside the box";
    sceneQueries().collisionMask = 0;
    sceneQueries().pickMask = 0;
}

TEST_F(TerraSurfaces, SurfacesBlendObjectsFadeAndSmokeDrawsAcrossResetAndRecreation)
{
    writeBlocks(1, 256);
    makeTerra(1);
    terra->setSurfaceLayers({});
    makeObjectScene(2, 2, {0, 8, 16});
    load("1 1 1 100 900 \"textures/grass.tga\" 1 1 1\n2 1 sand 0 0 \"textures/sand.tga\" 1 1 1\n", "",
         "smoke { stack {0.1 0.1 0.1} 40 }");
    auto smokeTemplate = terra->smokeGroups().at("smoke").at("stack");
    terra->makeCurrent();
    ASSERT_NE(terra->smokeMaterial(), nullptr);

    // A smoke column on the ground in front of the camera, over the border of the two types.
    const float h = JTerra::sampleHeight(256, 256);
    JPtr<JSmokeInstance> smoke(static_cast<JSmokeInstance*>(smokeTemplate->clone().get()));
    smoke->setTransform(CMatrix::scaling(40, 40, 40) * CMatrix::translation(256 * 256.0f + 150, h, 256 * 256.0f + 200));
    terra->addChild(smoke.get());

    // Pixel counts of one read-back of the frame.
    auto count = [](const std::vector<uint32_t>& pixels, const std::function<bool(uint32_t)>& test) {
        return int(std::count_if(pixels.begin(), pixels.end(), test));
    };
    auto like = [](uint32_t colour) {
        return [colour](uint32_t p) { return Tk3D::Testing::closeTo(p, colour & 0xFFFFFF, 8); };
    };
    auto smokeLike = [](uint32_t p) { return ((p >> 8) & 0xFF) < 40 && (p & 0xFF) < 40; };
    // Between the two texels, as along the border of the types.
    auto blendLike = [](uint32_t p) {
        const int r = int((p >> 16) & 0xFF);
        return r > 0x40 && r < 0xC0 && ((p >> 8) & 0xFF) > 0x90 && (p & 0xFF) < 0x80;
    };
    auto drawAll = [&](const char* shot) {
        lookAtSample(256, 256, 500, 300);
        frameClock().time = 1000;
        drawFrame();
        const std::vector<uint32_t> pixels = dev.readBackBuffer();
        EXPECT_GT(count(pixels, like(kGrassTexel)), 300) << shot;
        EXPECT_GT(count(pixels, like(kSandTexel)), 300) << shot;
        EXPECT_GT(count(pixels, blendLike), 0) << shot;
        EXPECT_GT(count(pixels, like(kObjectColour)), 50) << shot;
        EXPECT_GT(count(pixels, smokeLike), 50) << shot;
        saveShot(shot);
        return pixels;
    };
    const std::vector<uint32_t> firstImage = drawAll("terra_surfaces_objects_smoke");

    // The smoke rises: every puff the node drew is higher a moment later (within one 2-second
    // step of the cycle), and the column drawn changes.
    const auto before = sharedSmokePuffs().puffs();
    lookAtSample(256, 256, 500, 300);
    frameClock().time = 1900;
    drawFrame();
    const auto after = sharedSmokePuffs().puffs();
    for (int k = 0; k < kSmokePuffCount; ++k)
        EXPECT_NEAR(after[size_t(k)].position.y - before[size_t(k)].position.y, 900 * 0.0001875f, 1e-4f) << k;
    EXPECT_NE(dev.readBackBuffer(), firstImage);
    saveShot("terra_smoke_later");

    // Objects fade out with distance: from far away none is left, the ground still shows.
    lookAtSample(256, 256, 2600, 1200);
    drawFrame();
    const std::vector<uint32_t> distant = dev.readBackBuffer();
    EXPECT_EQ(count(distant, like(kObjectColour)), 0);
    EXPECT_GT(count(distant, like(kGrassTexel)) + count(distant, like(kSandTexel)), 1000);
    saveShot("terra_objects_faded");

    // A smoke node whose puffs lie outside the view adds nothing.
    {
        COrderSorter sorter;
        auto away = makeJ<JSmokeInstance>();
        away->setTransform(CMatrix::translation(256 * 256.0f, h, 256 * 256.0f - 5000)); // behind the camera
        lookAtSample(256, 256, 500, 300);
        camera->activate();
        away->render(false, &sorter);
        EXPECT_TRUE(sorter.isEmpty());
        smoke->render(false, &sorter);
        EXPECT_FALSE(sorter.isEmpty());
        JCamera::applyViewProjection(nullptr);
        smokeFrame().endFrame();
    }

    // A device reset: the shared dynamic buffer is made again; everything draws.
    setDeviceRestored(false);
    ASSERT_EQ(dev.reset(), D3D_OK);
    setDeviceRestored(true);
    drawAll("terra_after_reset");

    // A new device: the terrain's textures are made again and bound.
    setDevice(nullptr);
    EXPECT_EQ(terra->noiseMap(), nullptr);
    setDevice(dev.get());
    setDeviceRestored(true);
    EXPECT_NE(terra->noiseMap(), nullptr);
    drawAll("terra_after_recreation");
}

TEST_F(TerraSurfaces, DeviceTexturesAreMadeBoundAndAnimated)
{
    writeBlocks(1, 256);
    makeTerra(1);
    terra->setSurfaceLayers({});
    load(kTwoSurfaces);
    terra->makeCurrent();

    // The ground map: 1024 x 1024 with a full chain; the Fresnel lookup 256 x 1.
    ASSERT_NE(terra->noiseMap(), nullptr);
    auto* noise = static_cast<IDirect3DTexture9*>(terra->noiseMap()->getTexture());
    ASSERT_NE(noise, nullptr);
    D3DSURFACE_DESC desc;
    noise->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 1024u);
    EXPECT_EQ(noise->GetLevelCount(), 11u);
    ASSERT_NE(terra->fresnelTexture(), nullptr);
    {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(terra->fresnelTexture()->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        const auto* texels = static_cast<const uint8_t*>(locked.pBits);
        EXPECT_EQ(texels[0], 255);
        EXPECT_EQ(texels[255], 6);
        terra->fresnelTexture()->UnlockRect(0);
    }
    // Bound to every surface material.
    for (const JTerra::CSurfaceLayer& layer : terra->getSurfaceLayers()) {
        EXPECT_EQ(layer.material->getTextureMap("noiseMap"), terra->noiseMap());
        EXPECT_TRUE(layer.material->textures().count("fresnelTex"));
        EXPECT_TRUE(layer.material->textures().count("mainTex"));
        EXPECT_TRUE(layer.material->vector4Parameters().count("ambientAndDiffuse"));
    }

    const D3DCAPS9& caps = getDeviceCaps();
    std::printf("[ terrain ] bump mapping %s, %lu simultaneous textures, volume filters 0x%lx\n",
                (caps.TextureOpCaps & D3DTEXOPCAPS_BUMPENVMAP) ? "yes" : "no", caps.MaxSimultaneousTextures,
                caps.VolumeTextureFilterCaps);
    if (!(caps.TextureOpCaps & D3DTEXOPCAPS_BUMPENVMAP) || caps.MaxSimultaneousTextures <= 2)
        GTEST_SKIP() << "the device has no bump mapping: no water bump map";

    // The live wave texture steps with every update.
    ASSERT_NE(terra->waveTexture(), nullptr);
    ASSERT_NE(terra->waterBumpMap(), nullptr);
    auto waveBytes = [&] {
        D3DLOCKED_RECT locked;
        std::vector<uint8_t> bytes;
        if (FAILED(terra->waveTexture()->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)))
            return bytes;
        for (int row = 0; row < kWaveSize; ++row) {
            const auto* p = static_cast<const uint8_t*>(locked.pBits) + row * locked.Pitch;
            bytes.insert(bytes.end(), p, p + kWaveSize * 2);
        }
        terra->waveTexture()->UnlockRect(0);
        return bytes;
    };
    const std::vector<uint8_t> first = waveBytes();
    ASSERT_EQ(first.size(), size_t(kWaveSize * kWaveSize * 2));
    terra->update();
    const std::vector<uint8_t> second = waveBytes();
    EXPECT_NE(first, second);
    const auto* expected = reinterpret_cast<const uint8_t*>(waterTables().waveBytes().data());
    EXPECT_TRUE(std::equal(second.begin(), second.end(), expected));

    // A bump frame sequence replaces the waves: two frames played forward and back.
    m_files.write("Media\\terra\\water.txt", bytesOf("firstFrame 3 lastFrame 4 FPS 10 fileName \"terra/w%d.tga\""));
    using namespace Tk3D::Testing::ImageFiles;
    m_files.write("Media\\terra\\w3.tga",
                  tga(16, 16, 32, [](uint32_t x, uint32_t, uint32_t) { return 0xFF000000u | (x * 16) * 0x010101u; }));
    m_files.write("Media\\terra\\w4.tga", tga(16, 16, 32, solid(0xFF808080)));
    clearResourceCaches();
    terra->setSampleRect(0, 0, 512, 512); // invalidates: validation reads the sequence
    terra->makeCurrent();
    EXPECT_EQ(terra->waveTexture(), nullptr);
    auto* sequence = dynamic_cast<JImageSequence*>(terra->waterBumpMap()->getTextureValue());
    ASSERT_NE(sequence, nullptr);
    // The frames change with the clock: the first entries are frames 3 and 4.
    std::vector<IDirect3DBaseTexture9*> shown;
    for (uint32_t t = 0; t < 400; t += 50) {
        frameClock().advance(50);
        shown.push_back(sequence->getInterface());
    }
    std::sort(shown.begin(), shown.end());
    EXPECT_GE(std::unique(shown.begin(), shown.end()) - shown.begin(), 2);

    // Refused before anything draws: a frame rate of 0, a format that is not one integer.
    for (const char* text : {"firstFrame 1 lastFrame 2 FPS 0 fileName \"terra/w%d.tga\"",
                             "firstFrame 1 lastFrame 2 FPS 5 fileName \"terra/w%s.tga\""}) {
        clearResourceCaches();
        m_files.write("Media\\terra\\water.txt", bytesOf(text));
        terra->setSampleRect(0, 0, 512, 512);
        EXPECT_NE(errorOf(), "") << text;
    }
}

TEST_F(TerraSurfaces, ReflectionIsAParaboloidMapOfTheUpperHemisphere)
{
    writeBlocks(1, 256);
    makeTerra(1);
    ComPtr<IDirect3DTexture9> plane;
    ASSERT_EQ(dev.get()->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, plane.put(), nullptr), D3D_OK);
    terra->setReflectionSource(makeJ<JValue<IDirect3DBaseTexture9>>(plane.get()).get());
    terra->setSurfaceLayers({});
    load(kTwoSurfaces);
    terra->makeCurrent();
    ASSERT_NE(terra->reflectionTexture(), nullptr);
    ASSERT_NE(terra->reflectionMap(), nullptr);
    EXPECT_EQ(terra->getSurfaceLayers()[0].material->getTextureMap("reflectionMap"), terra->reflectionMap());
    EXPECT_TRUE(terra->getSurfaceLayers()[0].material->textures().count("reflectionTex2"));
    // (x, y, z) -> (0.5 x / (y + 1) + 0.5, 0.5 - 0.5 z / (y + 1)).
    const CMatrix& m = terra->reflectionMap()->getCoordTransform();
    for (const CVector3f& r : {CVector3f(0, 1, 0), CVector3f(0.6f, 0.8f, 0), CVector3f(0, 0.6f, 0.8f)}) {
        float out[4];
        for (int c = 0; c < 4; ++c)
            out[c] = r.x * m.m[0][c] + r.y * m.m[1][c] + r.z * m.m[2][c] + m.m[3][c];
        EXPECT_NEAR(out[0] / out[3], 0.5f * r.x / (r.y + 1) + 0.5f, 1e-5f);
        EXPECT_NEAR(out[1] / out[3], 0.5f - 0.5f * r.z / (r.y + 1), 1e-5f);
    }
}

} // namespace
