// Scenes with effect materials and model groups under Windows: a material record becomes a
// JMaterial2 with its settings, parameters of every kind and its effect; a model-group record with
// its data block becomes a JModelGroup; and a scene with a camera and a model group draws the
// model on a real device. Scenes written by the engine's writer with lights, sounds, model groups,
// materials and texture maps read back the same, a scene it cannot write leaves no file, and
// written model and picture scenes draw.
#include <gtest/gtest.h>

#include <d3d9.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "engine/animation/Alpha.h"
#include "engine/animation/MatrixValues.h"
#include "engine/animation/PathInterpolator.h"
#include "engine/core/NameCompare.h"
#include "engine/device/Device_win.h"
#include "engine/device/tests/DeviceFixture_win.h"
#include "engine/effect/EffectValue_win.h"
#include "engine/effectmaterial/Material2_win.h"
#include "engine/effectmaterial/RenderPhase.h"
#include "engine/light/Light_win.h"
#include "engine/material/Material.h"
#include "engine/modelgroup/ModelGroup_win.h"
#include "engine/modelgroup/tests/BlockBuilder.h"
#include "engine/resource/MemoryBlock_win.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/resource/tests/HostPath_win.h"
#include "engine/resource/tests/TempTree_win.h"
#include "engine/scene/Camera.h"
#include "engine/scene/ComValue.h"
#include "engine/scene/DeviceCamera_win.h"
#include "engine/scene/ViewState.h"
#include "engine/scenefile/SceneBuild.h"
#include "engine/scenefile/SceneCache_win.h"
#include "engine/scenefile/SceneFileSave.h"
#include "engine/scenefile/SceneKindsRender_win.h"
#include "engine/scenefile/SceneKindsTexture_win.h"
#include "engine/scenefile/SceneRecordReader.h"
#include "engine/scenefile/tests/SavedSceneHelpers.h"
#include "engine/scenefile/tests/SceneWriter.h"
#include "engine/sound/Sound3D_win.h"
#include "engine/text/StructuredDataText.h"
#include "engine/texture/MappedImage_win.h"
#include "engine/texture/ModelTextureMap_win.h"
#include "engine/texture/TextureGenerators_win.h"
#include "engine/texture/tests/ImageFiles.h"
#include "engine/viewport/Viewport_win.h"

using namespace Tk3D;
using namespace Tk3D::SceneFile::Testing;
namespace Fixture = Tk3D::SceneFile::Testing; // its CSceneWriter is the test byte writer

namespace {

namespace fs = std::filesystem;

constexpr UINT kSize = 64;

// The end of a version 19 scene body after its named texture maps: the named materials, no time,
// animations or node sets, empty text.
void finishScene(Fixture::CSceneWriter& w, const std::string& materialName = "", int32_t material = -1)
{
    if (materialName.empty())
        w.i32(0);
    else
        w.i32(1).string(materialName).backRef(material);
    w.emptyAnimationTail();
}

// A material record naming `effectName` (index into the name block, or -1 for none).
void plainMaterialBody(Fixture::CSceneWriter& w, int32_t effectName)
{
    w.i32(0).null().null();
    w.u32(0).u32(3).u32(3).u32(0);
    w.i32(0).i32(0).i32(0).i32(0).i32(0);
    if (effectName < 0) {
        w.null();
    } else {
        w.newRef();
        w.i32(effectName);
    }
}

// One square, half size 1, facing the camera at distance `z` and drawn with material 0, in vertex
// format `fvf`: each corner's position followed by the bytes `tail` gives for it.
template <class Tail>
std::vector<uint8_t> squareBlock(uint32_t fvf, float z, Tail tail)
{
    Tk3D::Testing::TestBlock b;
    b.meshes.resize(1);
    Tk3D::Testing::TestMesh& m = b.meshes[0];
    m.fvf = fvf;
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    for (const auto& c : corners) {
        const float p[3] = {c[0], c[1], z};
        const auto* bytes = reinterpret_cast<const uint8_t*>(p);
        m.vertexBytes.insert(m.vertexBytes.end(), bytes, bytes + 12);
        tail(c[0], c[1], m.vertexBytes);
    }
    m.indices = {0, 1, 2, 0, 2, 3};
    m.attributeIds = {0, 0};
    b.sorted.fvf = fvf;
    b.solidNodes = Tk3D::Testing::boxSolidTree({-1, -1, z - 1}, {1, 1, z + 1});
    b.attributes = {{0, 0, -1}};
    return b.build();
}

void appendBytes(std::vector<uint8_t>& out, const void* data, std::size_t size)
{
    out.insert(out.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
}

// One opaque square of colour `argb` at z = 6.
std::vector<uint8_t> squareBlock(uint32_t argb)
{
    return squareBlock(0x042, 6, [argb](float, float, std::vector<uint8_t>& out) { appendBytes(out, &argb, 4); });
}

// One textured square at z = 2: u runs along x, v down y.
std::vector<uint8_t> texturedSquareBlock()
{
    return squareBlock(0x102, 2, [](float x, float y, std::vector<uint8_t>& out) {
        const float uv[2] = {(x + 1) / 2, (1 - y) / 2};
        appendBytes(out, uv, sizeof uv);
    });
}

// A scene of a camera "Eye" at the origin looking along +z and a model group `group` holding
// `block`, written up to the record of the group's one material, which the caller writes next.
void cameraAndModelGroup(Fixture::CSceneWriter& w, std::string_view group, const std::vector<uint8_t>& block)
{
    w.sceneHead().i32(2);
    w.beginNode("Eye", "CAME");
    w.literalFloat(1.2f).u32(0).literalFloat(0.5f).literalFloat(50);
    w.plainTail();
    w.beginNode(group, "MGRO");
    w.newRef(); // model-group data
    w.newRef(); // its source block
    w.dataBlock(block.data(), uint32_t(block.size()));
    w.u32(0); // no subsets
    w.null(); // no collision data
    w.u32(1);
    w.newRef(); // the material
}

// The model group "Table" holding the square block, with one material of "colour.fx".
std::vector<uint8_t> modelScene(const std::vector<uint8_t>& block)
{
    Fixture::CSceneWriter w(19, {"colour.fx"});
    cameraAndModelGroup(w, "Table", block);
    plainMaterialBody(w, w.nameOffset(0));
    w.i32(0); // no children
    w.plainTail();
    w.i32(0).i32(0); // named nodes, texture maps
    finishScene(w);
    return w.bytes();
}

// The model group "Picture" drawing the textured square with a material of "textured.fx" whose
// texture map "mainMap" (point filtering, also named in the scene) shows the image "checker.tga".
std::vector<uint8_t> pictureScene(const std::vector<uint8_t>& block)
{
    Fixture::CSceneWriter w(19, {"textured.fx", "checker.tga"});
    cameraAndModelGroup(w, "Picture", block);
    w.i32(1).string("mainMap");
    const int32_t map = w.newRef();
    w.u32(D3DTEXF_POINT).u32(D3DTEXF_POINT).u32(D3DTEXF_LINEAR).u32(D3DTADDRESS_CLAMP).u32(D3DTADDRESS_WRAP);
    w.u32(0).literalIdentity().u32(0);
    w.newRef(); // the image
    w.i32(w.nameOffset(1));
    w.null().null();
    w.u32(0).u32(3).u32(3).u32(0);
    w.i32(0).i32(0).i32(0).i32(0).i32(0);
    w.newRef(); // the effect
    w.i32(w.nameOffset(0));
    w.i32(0); // no children
    w.plainTail();
    w.i32(0); // named nodes
    w.i32(1).string("mainMap").backRef(map);
    finishScene(w);
    return w.bytes();
}

// 4 x 4 texels in quadrants: red, green / blue, white.
uint32_t checker(uint32_t x, uint32_t y, uint32_t)
{
    if (y < 2)
        return x < 2 ? 0xFFFF0000 : 0xFF00FF00;
    return x < 2 ? 0xFF0000FF : 0xFFFFFFFF;
}

class SceneRenderKinds : public Tk3D::Testing::DeviceTest {
protected:
    SceneRenderKinds() : DeviceTest(kSize, kSize, Tk3D::Testing::DeviceUse::TestOnly) {}

    void SetUp() override
    {
        DeviceTest::SetUp();
        installRenderSceneKinds();
        installTextureSceneKinds();
        installTextureGenerators();
        installDeviceCameraLink();
        m_files.makeFolder("Media");
        fs::copy(fs::path(Tk3D::Testing::hostPathForWine(TK_TEST_DATA_DIR)) / "shaders", m_root / "Media" / "shaders",
                 fs::copy_options::recursive);
        resetResourceSearch();
        ASSERT_EQ(mountResources((m_root / "Media").string().c_str()), 1);
        JCamera::applyViewProjection(nullptr);
        useAsEngineDevice();
        renderPhase() = 0;
        viewportRecord().viewport = {0, 0, kSize, kSize, 0.0f, 1.0f};
        setViewport();
    }
    void TearDown() override
    {
        JCamera::applyViewProjection(nullptr);
        EXPECT_EQ(renderPhase(), 0);
        setMappedImageFactory(nullptr);
        clearResourceCaches();
        DeviceTest::TearDown();
        clearEffectCache();
        resetResourceSearch();
        setEffectEvaluateHook(nullptr);
        setCameraDevice(nullptr);
    }
    void write(const std::string& name, const std::vector<uint8_t>& bytes) { m_files.write("Media/" + name, bytes); }

    // Clears to dark blue and draws the scene through its first child, a camera.
    void drawThroughFirstCamera(JScene& scene)
    {
        auto* camera = dynamic_cast<JCamera*>(scene.getChild(0));
        ASSERT_TRUE(camera);
        dev.get()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00000040, 1.0f, 0);
        camera->activate();
        scene.render(false, nullptr);
        endScene();
    }

    Tk3D::Testing::TempTree m_files;
    const fs::path m_root{m_files.path()};
};

CVector4f vectorOf(ID3DXEffect* fx, const char* name)
{
    D3DXVECTOR4 v{};
    fx->GetVector(fx->GetParameterByName(nullptr, name), &v);
    return CVector4f(v.x, v.y, v.z, v.w);
}

float floatOf(ID3DXEffect* fx, const char* name)
{
    float f = 0;
    fx->GetFloat(fx->GetParameterByName(nullptr, name), &f);
    return f;
}

// The file name of a material's effect, in lower case.
std::string effectFileOf(const JMaterial2& material)
{
    auto* shader = dynamic_cast<JMappedShader*>(material.getEffect());
    if (!shader || !shader->mappedFile())
        return "";
    std::string name = fs::path(shader->mappedFile()->getName()).filename().string();
    for (char& c : name)
        c = foldCase(c);
    return name;
}

// The bytes of a read-only window.
std::vector<uint8_t> bytesOf(const JMappedMemory& memory)
{
    return std::vector<uint8_t>(memory.getData(), memory.getData() + memory.getSize());
}

void expectColour(uint32_t pixel, int r, int g, int b)
{
    EXPECT_NEAR(int((pixel >> 16) & 0xFF), r, 3) << std::hex << pixel;
    EXPECT_NEAR(int((pixel >> 8) & 0xFF), g, 3) << std::hex << pixel;
    EXPECT_NEAR(int(pixel & 0xFF), b, 3) << std::hex << pixel;
}

// The picture scene as drawn: the image's four quadrants on the square, the clear colour beside
// it, and beside the seam between red and green both kept pure by the map's point filter.
void expectCheckerSquare(Tk3D::Testing::TestDevice& dev)
{
    const UINT c = kSize / 2, d = kSize / 5;
    expectColour(dev.readBackBufferPixel(c - d, c - d), 255, 0, 0);
    expectColour(dev.readBackBufferPixel(c + d, c - d), 0, 255, 0);
    expectColour(dev.readBackBufferPixel(c - d, c + d), 0, 0, 255);
    expectColour(dev.readBackBufferPixel(c + d, c + d), 255, 255, 255);
    expectColour(dev.readBackBufferPixel(1, 1), 0, 0, 0x40);
    expectColour(dev.readBackBufferPixel(c - 2, c - d), 255, 0, 0);
    expectColour(dev.readBackBufferPixel(c + 1, c - d), 0, 255, 0);
}

} // namespace

TEST_F(SceneRenderKinds, MaterialGetsItsSettingsParametersAndEffect)
{
    static IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(dev.get()->CreateTexture(4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    setMappedImageFactory([](JMappedMemory*) { return JPtr<JClass>(new JComValue<IDirect3DBaseTexture9>(texture)); });
    write("felt.dds", {1, 2, 3, 4});

    Fixture::CSceneWriter w(19, {"params.fx", "felt.dds"});
    w.sceneHead().i32(0).i32(0).i32(0);
    w.i32(1).string("Cloth");
    const int32_t cloth = w.newRef();
    w.i32(1).string("mainMap").null(); // a null map: no map of that name
    w.literal().floats({0.8f, 0.6f, 0.4f, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 12});
    w.literalFloat(0.25f);
    w.u32(2).u32(3).u32(kCullByHandedness + 1).u32(1);
    w.i32(2).string("TINT").literal().floats({1, 2, 3, 4}).string("gone").null();
    w.i32(1).string("direction");
    w.newRef(); // a bound CVector3 path, read at time 0
    w.tag("PATH").literalFloat(0);
    w.newRef();
    w.u32(2).floats({0, 0, 1, 0, 1, 1, 0, 0});
    w.i32(1).string("placement").unindexedRef().tag("VALU");
    w.floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1});
    w.i32(2).string("shine").literalFloat(2.5f).string("glow");
    w.newRef(); // a bound float path, read at time 0.5
    w.tag("PATH").literalFloat(0.5f);
    w.newRef();
    w.u32(2).floats({0, 0, 1, 1});
    w.i32(2).string("detailTexture");
    w.newRef();
    w.i32(w.nameOffset(1));
    w.string("none").null();
    w.newRef();
    w.i32(w.nameOffset(0));
    w.emptyAnimationTail();
    write("cloth.scn", w.bytes());
    ASSERT_EQ(cloth, 1);

    JPtr<JScene> scene = openScene("cloth.scn");
    auto* material = scene->getNamedMaterial<JMaterial2>("cloth");
    ASSERT_TRUE(material);
    EXPECT_EQ(effectFileOf(*material), "params.fx");
    EXPECT_EQ(material->settings.blendMode, 2u);
    EXPECT_EQ(material->settings.fillMode, 3u);
    EXPECT_EQ(material->settings.cullMode, kCullByHandedness + 1);
    EXPECT_EQ(material->settings.normalizeMode, 3u) << "the fourth word read was 1";
    ASSERT_TRUE(material->getMaterialValue());
    EXPECT_FLOAT_EQ(material->getMaterialValue()->getValue().Diffuse.g, 0.6f);
    EXPECT_FLOAT_EQ(material->getMaterialValue()->getValue().Power, 12.0f);
    ASSERT_TRUE(material->getLightingFlatnessValue());
    EXPECT_FLOAT_EQ(material->getLightingFlatnessValue()->getValue(), 0.25f);

    material->bindParameters();
    ASSERT_TRUE(material->hasTechnique());
    EXPECT_EQ(material->techniqueIndex(), 1) << "\"gone\" was removed, so the first technique cannot run";
    material->begin(nullptr, 0);
    ID3DXEffect* fx = material->getEffect()->getInterface();
    EXPECT_EQ(vectorOf(fx, "tint"), CVector4f(1, 2, 3, 4));
    const CVector4f direction = vectorOf(fx, "direction");
    EXPECT_FLOAT_EQ(direction.x, 0);
    EXPECT_FLOAT_EQ(direction.y, 1);
    EXPECT_FLOAT_EQ(direction.z, 0);
    D3DXMATRIX placement{};
    fx->GetMatrix(fx->GetParameterByName(nullptr, "placement"), &placement);
    EXPECT_FLOAT_EQ(placement._41, 7);
    EXPECT_FLOAT_EQ(placement._43, 9);
    EXPECT_FLOAT_EQ(floatOf(fx, "shine"), 2.5f);
    EXPECT_FLOAT_EQ(floatOf(fx, "glow"), 0.5f);
    IDirect3DBaseTexture9* bound = nullptr;
    fx->GetTexture(fx->GetParameterByName(nullptr, "detailTexture"), &bound);
    EXPECT_EQ(bound, texture);
    if (bound)
        bound->Release();
    material->end();

    scene = nullptr;
    clearResourceCaches();
    texture->Release();
    texture = nullptr;
}

TEST_F(SceneRenderKinds, MaterialWithoutEffectKeepsTheDefault)
{
    // Version 11 materials have no effect field; later ones may name none.
    for (int32_t version : {11, 12, 19}) {
        SCOPED_TRACE(version);
        Fixture::CSceneWriter w(version);
        w.sceneHead().i32(1);
        w.beginNode("Plain", "MGRO");
        w.null(); // no data
        if (version >= 15)
            w.null();
        w.u32(1);
        w.newRef();
        w.i32(0).null().null().u32(0).u32(3).u32(3).u32(1);
        if (version >= 12)
            w.i32(0).i32(0).i32(0);
        if (version >= 13)
            w.i32(0).i32(0);
        if (version >= 12)
            w.null(); // no effect
        w.i32(0);
        w.plainTail();
        w.emptySceneTail();
        const std::string file = "plain" + std::to_string(version) + ".scn";
        write(file, w.bytes());
        JPtr<JScene> scene = openScene(file);
        auto* group = dynamic_cast<JModelGroup*>(scene->getChild(0));
        ASSERT_TRUE(group);
        EXPECT_FALSE(group->getData());
        ASSERT_EQ(group->materials().size(), 1u);
        ASSERT_TRUE(group->materials()[0]);
        EXPECT_EQ(effectFileOf(*group->materials()[0]), "default.fx");
        EXPECT_EQ(group->materials()[0]->settings.normalizeMode, 3u);
    }
}

TEST_F(SceneRenderKinds, ModelGroupGetsItsDataAndMaterials)
{
    const std::vector<uint8_t> block = squareBlock(0xFF00FF00);
    write("model.scn", modelScene(block));
    JPtr<JScene> scene = openScene("model.scn");
    ASSERT_EQ(scene->getNumChildren(), 2u);
    auto* group = dynamic_cast<JModelGroup*>(scene->getChild(1));
    ASSERT_TRUE(group);
    EXPECT_EQ(group->name(), "Table");
    ASSERT_TRUE(group->getData());
    EXPECT_EQ(group->getData()->getVersion(), 19u);
    ASSERT_TRUE(group->getData()->getSource());
    EXPECT_EQ(bytesOf(*group->getData()->getSource()), block);
    ASSERT_EQ(group->materials().size(), 1u);
    ASSERT_TRUE(group->materials()[0]);
    EXPECT_EQ(effectFileOf(*group->materials()[0]), "colour.fx");
    EXPECT_FALSE(group->getCollisionObject());
}

TEST_F(SceneRenderKinds, ModelGroupSubsetsGetTheirBlocksPlacementsAndMaterialMaps)
{
    const uint8_t subsetBytes[6] = {1, 2, 3, 4, 5, 6};
    Fixture::CSceneWriter w(14);
    w.sceneHead().i32(1);
    w.beginNode("Pieces", "MGRO");
    w.newRef();
    w.null(); // no source block
    w.u32(1);
    w.newRef();
    w.dataBlock(subsetBytes, 6);
    w.floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1});
    w.u32(3).u32(2).u32(0).u32(1);
    w.u32(0); // no materials (version 14: no collision field)
    w.i32(0);
    w.plainTail();
    w.i32(0).i32(0).null().u32(0).i32(0);
    write("pieces.scn", w.bytes());
    JPtr<JScene> scene = openScene("pieces.scn");
    auto* group = dynamic_cast<JModelGroup*>(scene->getChild(0));
    ASSERT_TRUE(group && group->getData());
    JModelGroupData& data = *group->getData();
    EXPECT_EQ(data.getVersion(), 14u);
    EXPECT_FALSE(data.getSource());
    ASSERT_EQ(data.editSubsets().size(), 1u);
    const JModelGroupData::CSubsetData& subset = data.editSubsets()[0];
    ASSERT_TRUE(subset.data);
    EXPECT_EQ(bytesOf(*subset.data), std::vector<uint8_t>(subsetBytes, subsetBytes + 6));
    EXPECT_FLOAT_EQ(subset.placement._41, 3);
    EXPECT_FLOAT_EQ(subset.placement._43, 5);
    EXPECT_EQ(subset.materialMap, std::vector<uint32_t>({2, 0, 1}));
}

TEST_F(SceneRenderKinds, ModelGroupSceneDrawsThroughItsCamera)
{
    write("model.scn", modelScene(squareBlock(0xFF00FF00)));
    JPtr<JScene> scene = openScene("model.scn");
    ASSERT_NO_FATAL_FAILURE(drawThroughFirstCamera(*scene));
    auto* group = static_cast<JModelGroup*>(scene->getChild(1));
    ASSERT_TRUE(group->getData()->lastError().empty()) << group->getData()->lastError();
    expectColour(dev.readBackBufferPixel(kSize / 2, kSize / 2), 0, 255, 0); // the square, ahead
    expectColour(dev.readBackBufferPixel(2, 2), 0, 0, 0x40);                // beside it: the clear colour
}

// ---- Scenes written by the engine's scene writer ----

namespace {

// Scene resources handing out the very objects a test saved, by the names it stored them under,
// and the file's data blocks as windows of the file in memory.
class CSavedObjects : public SceneFile::ISceneResources {
public:
    explicit CSavedObjects(const std::vector<uint8_t>& file) : m_file(makeJ<JMemoryBlock>(file)) {}

    std::map<std::string, JPtr<JClass>> objects;

    JPtr<JClass> dataBlock(uint32_t offset, uint32_t size) override
    {
        if (size == 0)
            return JPtr<JClass>(makeJ<JMemoryBlock>(std::vector<uint8_t>()).get());
        return JPtr<JClass>(m_file->createChild(offset, size).get());
    }
    BlockBytes blockBytes() const override
    {
        return [](JClass& block) {
            const auto& memory = static_cast<const JMappedMemory&>(block);
            return std::span<const uint8_t>(memory.getData(), memory.getSize());
        };
    }
    JPtr<JClass> texture(const std::string& name) override { return objects.at(name); }
    JPtr<JClass> effect(const std::string& name) override { return objects.at(name); }
    JPtr<JClass> sound(const std::string& name) override { return objects.at(name); }
    JPtr<JScene> externalScene(const std::string& name) override { throw std::runtime_error("no scene " + name); }

private:
    JPtr<JMemoryBlock> m_file;
};

JPtr<JMemoryBlock> blockOf(std::vector<uint8_t> bytes)
{
    return makeJ<JMemoryBlock>(std::move(bytes));
}

} // namespace

TEST_F(SceneRenderKinds, WrittenLightsSoundsModelGroupsAndMaterialsReadBackTheSame)
{
    JPtr<JScene> scene = makeJ<JScene>();

    // A model group with a data block and a placed subset, collision data over the subset's
    // block, the same material for two subsets, and a child.
    JPtr<JMemoryBlock> subsetBlock = blockOf({9, 8, 7, 6, 5});
    JPtr<JModelGroupData> data = makeJ<JModelGroupData>(blockOf({1, 2, 3}).get());
    JModelGroupData::CSubsetData subset;
    subset.data = subsetBlock;
    subset.placement = CMatrix::translation(3, 4, 5);
    subset.materialMap = {2, 0, 1};
    data->editSubsets().push_back(subset);
    JPtr<JMappedShader> effect = makeJ<JMappedShader>(blockOf({'/', '/'}).get());
    JPtr<JComValue<IDirect3DBaseTexture9>> texture = makeJ<JComValue<IDirect3DBaseTexture9>>(nullptr);
    JPtr<JMaterial2> felt = makeJ<JMaterial2>(effect.get());
    JPtr<JMaterial> fixed = makeJ<JMaterial>();
    fixed->setDiffuseValue(pathValue<CVector3f>({{0, {1, 0, 0}}, {1, {0, 1, 0}}}).get());
    felt->setMaterialValue(fixed.get());
    felt->setLightingFlatness(0.25f);
    felt->invalidate();
    felt->settings = {2, 3, kCullByHandedness + 1, 3};
    felt->setVector4("tint", {1, 2, 3, 4});
    felt->setVector4Value("pulse", pathValue<CVector4f>({{0, {0, 0, 0, 1}}}).get());
    felt->setVector("dir", {0, 1, 0});
    felt->setMatrix("place", CMatrix::translation(7, 8, 9));
    JPtr<JPRSTransform> spin = makeJ<JPRSTransform>();
    felt->setMatrixValue("spin", spin.get());
    felt->setFloat("shine", 2.5f);
    JPtr<JAlpha> glow = makeJ<JAlpha>(0, 750, 0);
    felt->setFloatValue("glow", glow.get());
    felt->setTexture("detail", texture.get());
    JPtr<JModelGroup> table = makeJ<JModelGroup>(data.get());
    table->setName("Table");
    table->setCollisionData(makeJ<JCollisionObject::JData>(subsetBlock.get()).get());
    table->editMaterials() = {felt, felt};
    JPtr<JNode> pocket = makeJ<JNode>();
    pocket->setName("Pocket");
    table->addChild(pocket.get());
    scene->addChild(table.get());
    scene->namedMaterials["Felt"] = felt;

    // Lights of the three kinds lighting the table (the sun the whole scene too), and a sound.
    JPtr<JDirectionalLight> sun = makeJ<JDirectionalLight>(CVector3f(0.1f, 0.1f, 0.1f), CVector3f(1, 1, 1),
                                                           CVector3f(1, 1, 1));
    sun->setName("Sun");
    sun->setDiffuseValue(pathValue<CVector3f>({{0, {1, 1, 0.5f}}}).get());
    sun->addLitNode(table.get());
    sun->addLitNode(scene.get()); // the whole scene: written as the scene's own index
    JPtr<JPointLight> lamp = makeJ<JPointLight>(CVector3f(0, 0, 0), CVector3f(1, 1, 1), CVector3f(0, 0, 0),
                                                CVector3f(0, 5, 0), CVector3f(1, 0.1f, 0));
    lamp->setName("Lamp");
    JPtr<JSpotLight> spot = makeJ<JSpotLight>(CVector3f(0, 0, 0), CVector3f(1, 1, 1), CVector3f(1, 1, 1),
                                              CVector3f(0, 9, 0), CVector3f(1, 0, 0), 0.3f, 0.6f, 1);
    spot->setName("Spot");
    spot->setThetaValue(glow.get());
    spot->addLitNode(table.get());
    spot->addLitNode(lamp.get());
    JPtr<JValue<IDirectSoundBuffer8>> wave = makeJ<JValue<IDirectSoundBuffer8>>(nullptr);
    JPtr<JSound3D> click = makeJ<JSound3D>(wave.get(), false);
    click->setName("Click");
    click->setVolume(pathValue<float>({{0, 0.5f}, {1, 1}}).get());
    click->setMinDistance(2);
    for (JNode* node : {static_cast<JNode*>(sun.get()), static_cast<JNode*>(lamp.get()),
                        static_cast<JNode*>(spot.get()), static_cast<JNode*>(click.get())})
        scene->addChild(node);

    CSceneExternals names;
    names.add(effect.get(), "felt.fx");
    names.add(texture.get(), "felt.dds");
    names.add(wave.get(), "click.wav");
    const std::vector<uint8_t> bytes = sceneFileBytes(*scene, names);
    const std::string dump = dumpOf(bytes);

    // Read back into engine objects (with the same effect, texture and sound objects) and
    // written again: the same file.
    CSavedObjects resources(bytes);
    resources.objects = {{"felt.fx", JPtr<JClass>(effect.get())},
                         {"felt.dds", JPtr<JClass>(texture.get())},
                         {"click.wav", JPtr<JClass>(wave.get())}};
    const SceneFile::SceneRecords records = SceneFile::readSceneRecords(bytes.data(), bytes.size());
    JPtr<JScene> read = SceneFile::buildScene(records, resources);
    const std::vector<uint8_t> again = sceneFileBytes(*read, names);
    EXPECT_EQ(dumpOf(again), dump);
    EXPECT_EQ(again, bytes);
    auto* readSun = dynamic_cast<JLight*>(read->getChild(1));
    ASSERT_NE(readSun, nullptr);
    EXPECT_TRUE(readSun->isLitNode(read.get()));
}

TEST_F(SceneRenderKinds, WrittenTextureMapsReadBackTheSame)
{
    // A map with its own settings, a bound transform shared with a material parameter and a
    // texture by name, used by a material and named in the scene; a map with a constant
    // transform over the same texture; a map with neither transform nor texture.
    JPtr<JScene> scene = makeJ<JScene>();
    JPtr<JTextureValue> image = makeJ<JValue<IDirect3DBaseTexture9>>(nullptr);
    JPtr<JPRSTransform> slide = makeJ<JPRSTransform>();
    slide->setPositionValue(pathValue<CVector3f>({{0, {0, 0, 0}}, {2, {1, 0, 0}}}).get());
    JPtr<JModelTextureMap> main = makeJ<JModelTextureMap>(image.get());
    main->setFilters(D3DTEXF_POINT, D3DTEXF_LINEAR, D3DTEXF_NONE);
    main->setWrapU(D3DTADDRESS_CLAMP);
    main->setWrapV(D3DTADDRESS_MIRROR);
    main->setCoordTransformFlags(D3DTTFF_COUNT2);
    main->setCoordSource(0x11000000 | D3DTSS_TCI_CAMERASPACEPOSITION);
    main->setCoordTransformValue(slide.get());
    JPtr<JModelTextureMap> decal = makeJ<JModelTextureMap>(image.get());
    decal->setCoordTransform(CMatrix::translation(0.5f, 0.25f, 0));
    JPtr<JModelTextureMap> plain = makeJ<JModelTextureMap>();
    plain->setCoordTransformValue(nullptr);
    JPtr<JMappedShader> effect = makeJ<JMappedShader>(blockOf({'/', '/'}).get());
    JPtr<JMaterial2> felt = makeJ<JMaterial2>(effect.get());
    felt->setTextureMap("mainMap", main.get());
    felt->setTextureMap("decalMap", decal.get());
    felt->setMatrixValue("slide", slide.get());
    felt->invalidate();
    felt->settings.normalizeMode = 3; // what every material read from a scene has
    scene->namedMaterials["Felt"] = felt;
    scene->namedTextureMaps["Main"] = main;
    scene->namedTextureMaps["Plain"] = plain;

    CSceneExternals names;
    names.add(effect.get(), "felt.fx");
    names.add(image.get(), "felt.dds");
    const std::vector<uint8_t> bytes = sceneFileBytes(*scene, names);
    const std::string dump = dumpOf(bytes);

    CSavedObjects resources(bytes);
    resources.objects = {{"felt.fx", JPtr<JClass>(effect.get())}, {"felt.dds", JPtr<JClass>(image.get())}};
    JPtr<JScene> read = SceneFile::buildScene(SceneFile::readSceneRecords(bytes.data(), bytes.size()), resources);
    auto* readMain = read->getNamedTextureMap<JModelTextureMap>("Main");
    auto* readPlain = read->getNamedTextureMap<JModelTextureMap>("Plain");
    auto* readFelt = read->getNamedMaterial<JMaterial2>("Felt");
    ASSERT_TRUE(readMain && readPlain && readFelt);
    EXPECT_EQ(readFelt->getTextureMap("mainMap"), readMain) << "one map, written once";
    EXPECT_EQ(readMain->settings(), main->settings());
    EXPECT_EQ(readMain->getTextureValue(), image.get());
    ASSERT_TRUE(dynamic_cast<JPRSTransform*>(readMain->getCoordTransformValue()));
    EXPECT_TRUE(readMain->isCoordTransformShared());
    auto* readDecal = dynamic_cast<JModelTextureMap*>(readFelt->getTextureMap("decalMap"));
    ASSERT_TRUE(readDecal);
    EXPECT_EQ(readDecal->getCoordTransform(), CMatrix::translation(0.5f, 0.25f, 0));
    EXPECT_FALSE(readDecal->isCoordTransformShared());
    EXPECT_EQ(readPlain->getCoordTransformValue(), nullptr);
    EXPECT_EQ(readPlain->getTextureValue(), nullptr);

    const std::vector<uint8_t> again = sceneFileBytes(*read, names);
    EXPECT_EQ(dumpOf(again), dump);
    EXPECT_EQ(again, bytes);
}

TEST_F(SceneRenderKinds, UnwritableScenesLeaveNoFile)
{
    const fs::path path = m_root / "Media" / "refused.scn";
    const std::string file = path.string();
    JPtr<JScene> scene = makeJ<JScene>();
    scene->addChild(makeJ<JViewport>().get());
    EXPECT_EQ(errorOf([&] { saveSceneFile(file, *scene, {}); }),
              "Tk3D::saveNode: Unsupported node class 'Tk3D::JViewport'");
    EXPECT_FALSE(fs::exists(path));

    // A texture the map lacks; an old file of that name stays as it was.
    write("refused.scn", {1, 2, 3});
    JPtr<JScene> textured = makeJ<JScene>();
    JPtr<JMaterial2> material = makeJ<JMaterial2>(nullptr);
    material->setTexture("detail", makeJ<JComValue<IDirect3DBaseTexture9>>(nullptr).get());
    textured->namedMaterials["Cloth"] = material;
    EXPECT_EQ(errorOf([&] { saveSceneFile(file, *textured, {}); }),
              "Tk3D::CSceneWriter: the texture 'Tk3D::JComValue<IDirect3DBaseTexture9, "
              "Tk3D::JAbstractComValue<IDirect3DBaseTexture9> >' is not in the external-reference map");
    EXPECT_EQ(fs::file_size(path), 3u);
    EXPECT_FALSE(fs::exists(file + ".tmp"));

    // A texture map's texture must be stored by name too; an object of another class where a
    // texture map or an effect material belongs has no record.
    struct Case {
        const char* what;
        std::function<void(JScene&)> build;
        const char* message;
    };
    const Case cases[] = {
        {"map texture",
         [](JScene& s) {
             s.namedTextureMaps["Main"] = makeJ<JModelTextureMap>(makeJ<JValue<IDirect3DBaseTexture9>>(nullptr).get());
         },
         "Tk3D::CSceneWriter: the texture 'Tk3D::JValue<IDirect3DBaseTexture9>' is not in the external-reference map"},
        {"private map texture",
         [](JScene& s) {
             JPtr<JModelTextureMap> map = makeJ<JModelTextureMap>();
             map->setTexture(nullptr);
             s.namedTextureMaps["Main"] = map;
         },
         "Tk3D::CSceneWriter: the texture 'Tk3D::JValue<IDirect3DBaseTexture9>' is not in the external-reference map"},
        {"map class", [](JScene& s) { s.namedTextureMaps["Main"] = makeJ<JMaterial2>(nullptr); },
         "Tk3D::CSceneWriter: Unsupported texture map class 'Tk3D::JMaterial2'"},
        {"material class", [](JScene& s) { s.namedMaterials["Cloth"] = makeJ<JModelTextureMap>(); },
         "Tk3D::CSceneWriter: Unsupported effect material class 'Tk3D::JModelTextureMap'"},
    };
    for (const Case& c : cases) {
        JPtr<JScene> refused = makeJ<JScene>();
        c.build(*refused);
        EXPECT_EQ(errorOf([&] { saveSceneFile(file, *refused, {}); }), c.message) << c.what;
        EXPECT_EQ(fs::file_size(path), 3u) << c.what;
    }
}

TEST_F(SceneRenderKinds, WrittenModelSceneDrawsThroughItsCamera)
{
    // The scene a data generator makes: a camera, and a model group of a mesh block in memory
    // with an effect material; saved, opened by name and drawn.
    JPtr<JScene> scene = makeJ<JScene>();
    JPtr<JCamera> eye = makeJ<JCamera>(1.2f, 0.5f, 50.0f);
    eye->setName("Eye");
    scene->addChild(eye.get());
    JPtr<JMappedShader> colour = loadEffectValue("colour.fx", "shaders");
    JPtr<JMaterial2> material = makeJ<JMaterial2>(colour.get());
    JPtr<JModelGroup> table = makeJ<JModelGroup>(JPtr<JMappedMemory>(blockOf(squareBlock(0xFF00FF00)).get()),
                                                 JModelGroup::MaterialVector{material});
    table->setName("Table");
    scene->addChild(table.get());
    scene->namedNodes["Table"] = table;
    CSceneExternals names;
    names.add(colour.get(), "colour.fx");
    saveSceneFile((m_root / "Media" / "written.scn").string(), *scene, names);
    scene = nullptr;
    table = nullptr;

    JPtr<JScene> read = openScene("written.scn");
    ASSERT_EQ(read->getNumChildren(), 2u);
    auto* camera = dynamic_cast<JCamera*>(read->getChild(0));
    auto* group = dynamic_cast<JModelGroup*>(read->getChild(1));
    ASSERT_TRUE(camera && group);
    EXPECT_EQ(read->getNamedNode("table"), group);
    ASSERT_EQ(group->materials().size(), 1u);
    EXPECT_EQ(effectFileOf(*group->materials()[0]), "colour.fx");
    dev.get()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00000040, 1.0f, 0);
    camera->activate();
    read->render(false, nullptr);
    endScene();
    ASSERT_TRUE(group->getData()->lastError().empty()) << group->getData()->lastError();
    expectColour(dev.readBackBufferPixel(kSize / 2, kSize / 2), 0, 255, 0);
    expectColour(dev.readBackBufferPixel(2, 2), 0, 0, 0x40);
}

TEST_F(SceneRenderKinds, AnEmptyDataBlockReadsAsEmpty)
{
    // A data block of no bytes in a mapped scene file is a block of its own, not the rest of the file.
    JPtr<JScene> scene = makeJ<JScene>();
    JPtr<JMappedShader> colour = loadEffectValue("colour.fx", "shaders");
    JPtr<JModelGroup> table = makeJ<JModelGroup>(JPtr<JMappedMemory>(blockOf(squareBlock(0xFF00FF00)).get()),
                                                 JModelGroup::MaterialVector{makeJ<JMaterial2>(colour.get())});
    table->setCollisionData(makeJ<JCollisionObject::JData>(blockOf({}).get()).get());
    scene->addChild(table.get());
    CSceneExternals names;
    names.add(colour.get(), "colour.fx");
    saveSceneFile((m_root / "Media" / "empty-block.scn").string(), *scene, names);

    JPtr<JScene> read = openScene("empty-block.scn");
    auto* group = dynamic_cast<JModelGroup*>(read->getChild(0));
    ASSERT_TRUE(group && group->getCollisionData());
    EXPECT_TRUE(group->getCollisionData()->blockBytes().empty());
}

TEST_F(SceneRenderKinds, TextureMapOverAnImageDrawsTheImageAndRestoresItsStage)
{
    write("checker.tga", Tk3D::Testing::ImageFiles::tga(4, 4, 24, &checker));
    write("picture.scn", pictureScene(texturedSquareBlock()));
    JPtr<JScene> scene = openScene("picture.scn");
    auto* map = scene->getNamedTextureMap<JModelTextureMap>("mainMap");
    ASSERT_TRUE(map);
    EXPECT_EQ(map->settings().magFilter, uint32_t(D3DTEXF_POINT));
    EXPECT_EQ(map->settings().minFilter, uint32_t(D3DTEXF_POINT));
    EXPECT_EQ(map->settings().wrapU, uint32_t(D3DTADDRESS_CLAMP));
    EXPECT_EQ(map->getCoordTransform(), CMatrix());
    auto* image = dynamic_cast<JMappedImage*>(map->getTextureValue());
    ASSERT_TRUE(image);
    EXPECT_TRUE(map->isTextureShared());
    EXPECT_EQ(static_cast<JClass*>(image), loadTextureValue("checker.tga", nullptr).get()) << "one image per file";

    ASSERT_NO_FATAL_FAILURE(drawThroughFirstCamera(*scene));
    expectCheckerSquare(dev);

    // Drawing left the stage as the engine keeps it; applying the map again shows its states.
    auto samplerState = [&](D3DSAMPLERSTATETYPE state) {
        DWORD value = 0;
        dev.get()->GetSamplerState(0, state, &value);
        return value;
    };
    const DefaultFilters& best = getDefaultFilters();
    EXPECT_EQ(samplerState(D3DSAMP_MAGFILTER), DWORD(best.mag));
    EXPECT_EQ(samplerState(D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_WRAP));
    map->applyStage(0, true);
    EXPECT_EQ(samplerState(D3DSAMP_MAGFILTER), DWORD(D3DTEXF_POINT));
    EXPECT_EQ(samplerState(D3DSAMP_MINFILTER), DWORD(D3DTEXF_POINT));
    EXPECT_EQ(samplerState(D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_CLAMP));
    EXPECT_EQ(samplerState(D3DSAMP_ADDRESSV), DWORD(D3DTADDRESS_WRAP));
    map->restoreStage(0);
    EXPECT_EQ(samplerState(D3DSAMP_MAGFILTER), DWORD(best.mag));
    EXPECT_EQ(samplerState(D3DSAMP_MINFILTER), DWORD(best.min));
    EXPECT_EQ(samplerState(D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_WRAP));
    dev.get()->SetTexture(0, nullptr);
}

TEST_F(SceneRenderKinds, APictureSceneWrittenAgainDrawsTheSame)
{
    // The picture scene opened, saved by the engine's writer with its effect and image by name,
    // and the saved file opened and drawn: the image through the map's point filter.
    write("checker.tga", Tk3D::Testing::ImageFiles::tga(4, 4, 24, &checker));
    write("picture.scn", pictureScene(texturedSquareBlock()));
    {
        JPtr<JScene> picture = openScene("picture.scn");
        auto* map = picture->getNamedTextureMap<JModelTextureMap>("mainMap");
        auto* group = dynamic_cast<JModelGroup*>(picture->getChild(1));
        ASSERT_TRUE(map && group && group->materials().size() == 1);
        CSceneExternals names;
        names.add(map->getTextureValue(), "checker.tga");
        names.add(group->materials()[0]->getEffect(), "textured.fx");
        saveSceneFile((m_root / "Media" / "written-picture.scn").string(), *picture, names);
    }
    JPtr<JScene> scene = openScene("written-picture.scn");
    auto* map = scene->getNamedTextureMap<JModelTextureMap>("mainMap");
    ASSERT_TRUE(map);
    EXPECT_EQ(map->settings().magFilter, uint32_t(D3DTEXF_POINT));
    EXPECT_EQ(static_cast<JClass*>(map->getTextureValue()), loadTextureValue("checker.tga", nullptr).get());

    ASSERT_NO_FATAL_FAILURE(drawThroughFirstCamera(*scene));
    expectCheckerSquare(dev);
    dev.get()->SetTexture(0, nullptr);
}

TEST_F(SceneRenderKinds, TextureMapWithoutTransformValueAndMaterialDescriptionTextures)
{
    write("checker.tga", Tk3D::Testing::ImageFiles::tga(4, 4, 32, &checker));
    Fixture::CSceneWriter w(19, {"checker.tga"});
    w.sceneHead().i32(0).i32(0);
    w.i32(1).string("plain");
    w.newRef();
    w.u32(3).u32(3).u32(2).u32(1).u32(1).u32(0).null().u32(0x11030000);
    w.newRef();
    w.i32(w.nameOffset(0));
    finishScene(w);
    write("plain.scn", w.bytes());
    JPtr<JScene> scene = openScene("plain.scn");
    auto* map = scene->getNamedTextureMap<JModelTextureMap>("plain");
    ASSERT_TRUE(map);
    EXPECT_EQ(map->getCoordTransformValue(), nullptr);
    EXPECT_EQ(map->settings().coordSource, 0x11030000u);

    // A material description's texture comes through the same image cache.
    const std::string description = "textured.fx texture photo /checker.tga";
    write("shaders/photo.mtl", std::vector<uint8_t>(description.begin(), description.end()));
    JPtr<JMaterial2> material = makeJ<JMaterial2>();
    {
        CStructuredDataText text(openResource("photo.mtl", "shaders"), true);
        material->read(text, "shaders");
    }
    material->bindParameters();
    ASSERT_TRUE(material->hasTechnique());
    material->begin(nullptr, 0);
    ID3DXEffect* fx = material->getEffect()->getInterface();
    IDirect3DBaseTexture9* bound = nullptr;
    fx->GetTexture(fx->GetParameterByName(nullptr, "photo"), &bound);
    JPtr<JClass> image = loadTextureValue("checker.tga", nullptr);
    ASSERT_TRUE(dynamic_cast<JMappedImage*>(image.get()));
    EXPECT_EQ(bound, static_cast<JMappedImage*>(image.get())->getInterface());
    EXPECT_NE(bound, nullptr);
    if (bound)
        bound->Release();
    material->end();
}
