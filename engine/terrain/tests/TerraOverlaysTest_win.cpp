// What the terrain lays over its ground, on the real device: a base's outline and roads as decals
// cut into the patches, the ring of splats, fake shadows under registered casters; all of it again
// after a device reset and a re-creation; damaged bases, roads and splats refused first.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/bytes/ByteWriter.h"
#include "engine/effect/EffectValue_win.h"
#include "engine/modelgroup/ModelGroup_win.h"
#include "engine/modelgroup/tests/BlockBuilder.h"
#include "engine/resource/MemoryBlock_win.h"
#include "engine/resource/tests/HostPath_win.h"
#include "engine/scene/Scene.h"
#include "engine/scenefile/SceneFileSave.h"
#include "engine/scenefile/SceneKindsRender_win.h"
#include "engine/scenefile/SceneKindsTexture_win.h"
#include "engine/terrain/tests/TerraFixture_win.h"
#include "engine/text/StructuredDataText.h"
#include "engine/texture/MappedImage_win.h"
#include "engine/texture/ModelTextureMap_win.h"
#include "engine/texture/TextureGenerators_win.h"
#include "engine/texture/tests/ImageFiles.h"

using namespace Tk3D;
using namespace Tk3D::Terrain;
using namespace Tk3D::Terrain::Testing;

namespace {

constexpr uint32_t kRoad = 0xFFE02020, kOutline = 0xFF2040E0, kSplat = 0xFFE0E020, kShadow = 0xFFE020E0;
// Where the tests look: the middle of a one-block terrain.
constexpr float kCentreX = 51200, kCentreZ = 51200;

// A base mesh in its own space: `indices` over a grid of 3 x 3 vertices 600 units apart around
// the origin, vertex format position | normal | colour | two coordinate sets (or, with `plain`,
// positions only).
std::vector<uint8_t> baseMeshBlock(const std::vector<uint16_t>& indices, bool plain)
{
    Tk3D::Testing::TestBlock block;
    block.meshes.resize(1);
    Tk3D::Testing::TestMesh& mesh = block.meshes[0];
    mesh.fvf = plain ? 0x002 : 0x252;
    CByteWriter vertices;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            vertices.f32(-600.0f + 600.0f * float(i)).f32(0).f32(-600.0f + 600.0f * float(j));
            if (plain)
                continue;
            vertices.f32(0).f32(1).f32(0);
            vertices.u32(0xFFFFFFFF);
            vertices.f32(0.5f * float(i)).f32(0.5f * float(j));
            vertices.f32(0).f32(0);
        }
    mesh.vertexBytes = vertices.take();
    mesh.indices = indices;
    mesh.attributeIds.assign(indices.size() / 3, 0);
    block.attributes.push_back({0, 0, -1});
    return block.build();
}

// The four cells of the grid, each two triangles wound clockwise seen from above.
std::vector<uint16_t> squareBase()
{
    std::vector<uint16_t> indices;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            const uint16_t a = uint16_t(j * 3 + i), b = uint16_t(a + 3), c = uint16_t(a + 4), d = uint16_t(a + 1);
            indices.insert(indices.end(), {a, b, c, a, c, d});
        }
    return indices;
}

class TerraOverlays : public Terra {
protected:
    void SetUp() override
    {
        Terra::SetUp();
        ASSERT_EQ(mountResources(Tk3D::Testing::hostPathForWine(TK_MEDIA_DIR).c_str()), 1);
        installRenderSceneKinds();
        installTextureSceneKinds();
        installTextureGenerators();
        // Scene materials start from the default effect before they get their own.
        m_files.makeFolder("Media\\shaders");
        m_files.write("Media\\shaders\\default.fx",
                      std::string("technique Default { pass P0 { Lighting = FALSE; } }\n"));
        namespace Files = Tk3D::Testing::ImageFiles;
        for (const auto& [name, colour] : {std::pair{"road", kRoad}, std::pair{"outline", kOutline},
                                           std::pair{"splat", kSplat}, std::pair{"shadow", kShadow}})
            m_files.write(std::string("Media\\terra\\") + name + ".tga", Files::tga(8, 8, 32, Files::solid(colour)));
        writeBlocks(1, 256);
        makeTerra(1);
    }

    void TearDown() override
    {
        Terra::TearDown();
        setEffectEvaluateHook(nullptr);
    }

    // The scene "terra/<name>.scn": the model group "base" of the mesh, drawn with the outline
    // texture, and the named node "gate" 600 units east of its centre.
    void writeBaseScene(const std::string& name, const std::vector<uint16_t>& indices, bool plain = false)
    {
        JPtr<JScene> scene = makeJ<JScene>();
        JPtr<JMappedShader> effect = makeJ<JMappedShader>(makeJ<JMemoryBlock>(std::vector<uint8_t>()).get());
        JPtr<JValue<IDirect3DBaseTexture9>> image = makeJ<JValue<IDirect3DBaseTexture9>>(nullptr);
        JPtr<JModelTextureMap> mainMap = makeJ<JModelTextureMap>(image.get());
        JPtr<JMaterial2> material = makeJ<JMaterial2>(effect.get());
        material->setTextureMap("mainMap", mainMap.get());
        JPtr<JMappedMemory> block(makeJ<JMemoryBlock>(baseMeshBlock(indices, plain)).get());
        JPtr<JModelGroup> base = makeJ<JModelGroup>(block, JModelGroup::MaterialVector{material});
        base->setName("base");
        scene->addChild(base.get());
        scene->namedNodes["base"] = base;
        JPtr<JNode> gate = makeJ<JNode>();
        gate->setName("gate");
        gate->setTransform(CMatrix::translation(600, 0, 0));
        scene->addChild(gate.get());
        scene->namedNodes["gate"] = gate;
        CSceneExternals names;
        names.add(effect.get(), "spotlight.fx");
        names.add(image.get(), "terra/outline.tga");
        m_files.write("Media\\terra\\" + name + ".scn", sceneFileBytes(*scene, names));
    }

    // loadBases over two texts; the error's message, or "".
    std::string loadBases(const std::string& bases, const std::string& roads, bool worldCoordinates = true,
                          bool smoothRoads = false)
    {
        try {
            CStructuredDataText baseText, roadText;
            baseText.open(bases.data(), bases.size());
            roadText.open(roads.data(), roads.size());
            terra->loadBases(baseText, roadText, 0, 0, worldCoordinates, smoothRoads);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }

    JPtr<JMaterial2> textured(const char* texture)
    {
        JPtr<JMaterial2> material = makeJ<JMaterial2>(loadEffectValue("spotlight.fx", "shaders").get());
        material->setTextureMap("mainMap", textureMap(texture).get());
        return material;
    }
    JPtr<JModelTextureMap> textureMap(const char* texture)
    {
        return makeJ<JModelTextureMap>(makeJ<JMappedImage>(openResource(texture).get()).get());
    }

    // A camera 4000 units above the ground at the centre, looking down and a little north.
    void lookAtCentre()
    {
        const float ground = terra->heightAt(kCentreX, kCentreZ);
        placeCamera({kCentreX, ground + 4000, kCentreZ - 800}, {kCentreX, ground, kCentreZ}, 20000);
    }
    // Draws until no patch is missing.
    void drawSettled()
    {
        drawFrame();
        for (int k = 0; k < 200 && terra->lod().builtLastFrame() > 0; ++k)
            drawFrame();
        drawFrame();
    }
    void resetDevice()
    {
        setDeviceRestored(false);
        ASSERT_EQ(dev.reset(), D3D_OK);
        setDeviceRestored(true);
    }
    // More than `least` pixels of `colour` after a device reset, and again after a re-creation.
    void expectAfterResetAndRecreation(uint32_t colour, int least, const char* shot)
    {
        resetDevice();
        drawSettled();
        EXPECT_GT(pixelsLike(colour), least) << "after a reset";
        recreateDevice();
        drawSettled();
        EXPECT_GT(pixelsLike(colour), least) << "after a re-creation";
        saveShot(shot);
    }
    void recreateDevice()
    {
        setDeviceRestored(false);
        setDevice(nullptr);
        useAsEngineDevice();
        viewportRecord().viewport = {0, 0, kSize, kSize, 0.0f, 1.0f};
        setViewport();
    }
};

TEST_F(TerraOverlays, BaseOutlineAndRoadLieOnTheGroundAfterResetAndRecreation)
{
    writeBaseScene("camp", squareBase());
    // The camp west of the centre; a road from its gate eastwards, then north.
    const std::string bases = "camp { \"terra/camp.scn\" 50000 51200 0 }";
    const std::string roads = "setTexture \"terra/road.tga\" { width 500 anchor camp gate 52400 51200 52400 52400 }";
    ASSERT_EQ(loadBases(bases, roads), "");
    ASSERT_EQ(terra->getDecals().size(), 3u);
    EXPECT_EQ(terra->getDecals()[0].layer, 0);
    EXPECT_EQ(terra->getDecals()[0].polygon.size(), 8u);
    EXPECT_EQ(terra->getDecals()[1].layer, 1);
    // The outline lies where the placement puts the mesh, with the mesh's coordinates.
    EXPECT_FLOAT_EQ(terra->getDecals()[0].polygon[0].x, 49400);
    EXPECT_FLOAT_EQ(terra->getDecals()[0].polygon[0].z, 50600);
    // The road starts at the gate.
    EXPECT_FLOAT_EQ(terra->getDecals()[1].polygon[0].x, 50600);

    lookAtCentre();
    for (const char* stage :
         {"terra_base_and_road", "terra_base_and_road_after_reset", "terra_base_and_road_after_recreation"}) {
        if (std::string(stage).ends_with("reset"))
            resetDevice();
        if (std::string(stage).ends_with("recreation"))
            recreateDevice();
        drawSettled();
        EXPECT_GT(pixelsLike(kRoad), 800) << stage;
        EXPECT_GT(pixelsLike(kOutline), 800) << stage;
        EXPECT_GT(pixelsLike(kGrass) + pixelsLike(kSand), 2000) << stage;
        saveShot(stage);
    }
}

TEST_F(TerraOverlays, BlockCoordinatesAndSmoothedRoads)
{
    writeBaseScene("camp", squareBase());
    // Block (0, 0), samples (195.25, 312.5) local, turned by 90 degrees; a road that turns a right
    // angle at its middle point, and ends at the camp's gate.
    const std::string bases = "camp { \"terra/camp.scn\" 0 0 195.25 312.5 90 }";
    const std::string roads =
        "setTexture \"terra/road.tga\" { width 300 setQuadrant 0 0 205.25 312.5 205.25 302.5 anchor camp gate }";
    ASSERT_EQ(loadBases(bases, roads, false, true), "");
    float x = 0, z = 0;
    blockToTerrain(terra->getSampleRect(), {0, 0, 195.25f, 312.5f}, x, z);
    // The placement turns the mesh's corner (-600, -600) about y by 90 degrees to (-600, 600).
    const std::vector<CDecalPoint>& outline = terra->getDecals().at(0).polygon;
    ASSERT_EQ(outline.size(), 8u);
    EXPECT_NEAR(outline[0].x, x - 600, 0.05f);
    EXPECT_NEAR(outline[0].z, z + 600, 0.05f);
    // The gate, 600 east of the centre, turned: 600 south.
    const std::vector<CDecalPoint>& last = terra->getDecals().back().polygon;
    EXPECT_NEAR((last[1].x + last[2].x) / 2, x, 0.05f);
    EXPECT_NEAR((last[1].z + last[2].z) / 2, z - 600, 0.05f);
    // The corner became a curve: one segment per step of the smoothed polyline, more than the two
    // of the polyline as read.
    const std::vector<CVector3f> asRead = {{x + 2560, 0, z}, {x + 2560, 0, z + 2560}, {x, 0, z - 600}};
    const std::vector<CVector3f> smoothed = JTerra::smoothPolyline(asRead, {false, false, true});
    EXPECT_GT(smoothed.size(), asRead.size());
    EXPECT_EQ(terra->getDecals().size() - 1, smoothed.size() - 1);
    lookAtCentre();
    drawSettled();
    EXPECT_GT(pixelsLike(kRoad), 500);
    EXPECT_GT(pixelsLike(kOutline), 500);
    saveShot("terra_block_coordinates_smoothed_road");
}

TEST_F(TerraOverlays, DecalsMissOrCoverWholePatches)
{
    // Clockwise seen from above: the whole view, and a spot far away in the east.
    terra->addDecal({1,
                     textured("terra/road.tga"),
                     {{40000, 40000, 0, 0}, {40000, 62000, 0, 1}, {62000, 62000, 1, 1}, {62000, 40000, 1, 0}}});
    terra->addDecal({0,
                     textured("terra/outline.tga"),
                     {{120000, 120000, 0, 0}, {120000, 121000, 0, 1}, {121000, 121000, 1, 1}, {121000, 120000, 1, 0}}});
    lookAtCentre();
    drawSettled();
    ASSERT_EQ(terra->decalRecords().size(), 2u);
    int covered = 0, cut = 0;
    for (const CMetaTriangle* patch : terra->lod().shown())
        for (const CMetaTrianglePolyDecal& part : patch->decals) {
            EXPECT_EQ(part.decal, 0) << "the far decal touches no shown patch";
            covered += part.triangleCount == 256;
            cut += part.triangleCount != 256;
        }
    EXPECT_GT(covered, 0);
    EXPECT_GT(pixelsLike(kRoad), 30000);
    EXPECT_EQ(pixelsLike(kOutline), 0);
    saveShot("terra_decal_over_the_view");
    // In wireframe the parts are drawn again as lines over themselves.
    terraSettings().debugWireframe = true;
    drawFrame();
    EXPECT_GT(pixelsLike(kRoad), 20000);
    saveShot("terra_decal_over_the_view_wireframe");
    terraSettings().debugWireframe = false;
    std::printf("[ terrain ] %d shown patches covered whole by the decal, %d cut\n", covered, cut);

    // Decals without a material, of a third layer or with two points are refused.
    EXPECT_THROW(terra->addDecal({0, nullptr, {{0, 0}, {0, 1}, {1, 1}}}), std::invalid_argument);
    EXPECT_THROW(terra->addDecal({2, textured("terra/road.tga"), {{0, 0}, {0, 1}, {1, 1}}}), std::invalid_argument);
    EXPECT_THROW(terra->addDecal({0, textured("terra/road.tga"), {{0, 0}, {0, 1}}}), std::invalid_argument);
    EXPECT_EQ(terra->getDecals().size(), 2u);
}

TEST_F(TerraOverlays, SplatsInARowWrapTheRingAndDraw)
{
    terra->setShadowMaterial(textured("terra/splat.tga").get());
    lookAtCentre();
    int wraps = 0;
    bool wasWrapped = false;
    for (int k = 0; k < 60; ++k) {
        terra->addSplat(kCentreX - 1500 + 50.0f * float(k), kCentreZ + 300, 150);
        const CSplatRing& ring = terra->splats();
        for (int counter : {ring.oldestIndex(), ring.writeIndex(), ring.olderIndexEnd()}) {
            EXPECT_EQ(counter % 3, 0) << k;
            EXPECT_LE(counter, kSplatIndices) << k;
        }
        for (int counter : {ring.oldestVertex(), ring.writeVertex(), ring.olderVertexEnd()})
            EXPECT_LE(counter, kSplatVertices) << k;
        wraps += ring.wrapped() && !wasWrapped;
        wasWrapped = ring.wrapped();
    }
    EXPECT_GE(wraps, 1);
    drawSettled();
    const int splatPixels = pixelsLike(kSplat);
    EXPECT_GT(splatPixels, 500);
    saveShot("terra_splats");

    // A splat that could never fit, or of no size, leaves the ring as it was.
    const int write = terra->splats().writeVertex(), oldest = terra->splats().oldestVertex();
    const size_t count = terra->splats().splatCount();
    struct Case {
        float s;
        const char* message;
    } cases[] = {{20000, "A splat is larger than the splat ring"},
                 {0, "A splat's half size must be positive"},
                 {-5, "A splat's half size must be positive"}};
    for (const Case& c : cases) {
        try {
            terra->addSplat(kCentreX, kCentreZ, c.s);
            ADD_FAILURE() << c.s;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(terra->splats().writeVertex(), write);
        EXPECT_EQ(terra->splats().oldestVertex(), oldest);
        EXPECT_EQ(terra->splats().splatCount(), count);
    }

    // The ring outlives the device's buffers.
    expectAfterResetAndRecreation(kSplat, splatPixels / 2, "terra_splats_after_recreation");
}

TEST_F(TerraOverlays, RegisteredCastersDrawTheirFootprints)
{
    JPtr<JNode> caster = makeJ<JNode>();
    caster->setTransform(CMatrix::translation(kCentreX, 3000, kCentreZ + 300));
    JTerra::CFakeShadow shadow{textureMap("terra/shadow.tga"), {500, 0, 0}, {0, 0, 400}, {0, 0, 0}};
    terra->addShadowCaster(caster.get(), shadow);
    EXPECT_EQ(terra->shadowCasterCount(), 1u);
    lookAtCentre();
    drawSettled();
    const int footprint = pixelsLike(kShadow);
    EXPECT_GT(footprint, 1000);
    saveShot("terra_fake_shadow");

    expectAfterResetAndRecreation(kShadow, footprint / 2, "terra_fake_shadow_after_recreation");

    // An axis too short after the sine scaling draws nothing; registering again replaces.
    shadow.u = {0.05f, 0, 0};
    terra->addShadowCaster(caster.get(), shadow);
    EXPECT_EQ(terra->shadowCasterCount(), 1u);
    drawFrame();
    EXPECT_EQ(pixelsLike(kShadow), 0);
    // Parallel axes: the sine is 0.
    shadow.u = {400, 0, 0};
    shadow.v = {800, 0, 0};
    terra->addShadowCaster(caster.get(), shadow);
    drawFrame();
    EXPECT_EQ(pixelsLike(kShadow), 0);

    // A footprint larger than the engine's dynamic buffers is left out; the frame draws on.
    shadow.u = {30000, 0, 0};
    shadow.v = {0, 0, 30000};
    terra->addShadowCaster(caster.get(), shadow);
    EXPECT_NO_THROW(drawFrame());
    EXPECT_EQ(pixelsLike(kShadow), 0);
    EXPECT_GT(pixelsLike(kGrass) + pixelsLike(kSand), 10000);

    EXPECT_TRUE(terra->removeShadowCaster(caster.get()));
    EXPECT_FALSE(terra->removeShadowCaster(caster.get()));
    EXPECT_THROW(terra->addShadowCaster(caster.get(), {nullptr, {1, 0, 0}, {0, 0, 1}, {}}), std::invalid_argument);
    EXPECT_EQ(terra->shadowCasterCount(), 0u);
}

TEST_F(TerraOverlays, DamagedBasesAndRoadsAreRefusedBeforeAnythingDraws)
{
    writeBaseScene("camp", squareBase());
    // Inconsistent winding leaves the boundary 0 -> 2 and a loop 2 -> 1 -> 4 -> 2 that never
    // passes 0 again.
    writeBaseScene("loop", {0, 4, 1, 2, 1, 0, 2, 1, 4, 4, 0, 1});
    // Two triangles meeting at vertex 0 only.
    writeBaseScene("fork", {0, 1, 4, 0, 3, 5});
    writeBaseScene("plain", squareBase(), true);
    const std::string camp = "camp { \"terra/camp.scn\" 50000 51200 0 }";
    // What was loaded before the error stays (the camp's outline); no road is laid.
    struct Case {
        const char* what;
        std::string bases, roads;
        const char* message;
        size_t decals;
    } cases[] = {
        {"a road before setTexture", "", "{ width 500 51000 51000 52000 52000 }",
         "A road is given before \"setTexture\": it has no texture", 0},
        {"a road before setTexture, after one with it", "",
         "{ width 500 51000 51000 52000 52000 } setTexture \"terra/road.tga\" { width 500 51000 51000 52000 52000 }",
         "A road is given before \"setTexture\": it has no texture", 0},
        {"a missing anchor", camp, "setTexture \"terra/road.tga\" { width 500 anchor camp well 52000 52000 }",
         "No such anchor - \"camp\"/\"well\"", 1},
        {"an anchor of an unknown group", camp, "setTexture \"terra/road.tga\" { width 500 anchor town gate 1 1 }",
         "No such anchor - \"town\"/\"gate\"", 1},
        {"an outline with an inner loop", "{ \"terra/loop.scn\" 50000 51200 0 }", "",
         "Non-closed edge in base \"base\", scene \"terra/loop.scn\"", 0},
        {"a forked outline", "{ \"terra/fork.scn\" 50000 51200 0 }", "",
         "Forked edge in base \"base\", scene \"terra/fork.scn\"", 0},
        {"a base mesh without texture coordinates", "{ \"terra/plain.scn\" 50000 51200 0 }", "",
         "Base \"base\", scene \"terra/plain.scn\": the base model must hold one mesh of version 11 or 12 with "
         "vertex format 0x252 or 0x352",
         0},
    };
    for (const Case& c : cases) {
        makeTerra(1);
        lookAtCentre();
        EXPECT_EQ(loadBases(c.bases, c.roads), c.message) << c.what;
        EXPECT_EQ(terra->getDecals().size(), c.decals) << c.what;
        drawSettled();
        EXPECT_EQ(pixelsLike(kRoad), 0) << c.what;
        EXPECT_EQ(pixelsLike(kOutline) > 0, c.decals > 0) << c.what;
    }
}

} // namespace
