// Skinned models on a real device: SKIN records of scene files load as skinned models and draw,
// bent by their bones, through the software path (a device with software vertex processing) and
// the hardware path (vertex blending, where the device offers it); materials by attribute id,
// ordered batches, bad blocks, device reset, cloning, and skinned models saved by the engine's
// scene writer.
#include <gtest/gtest.h>

#include <d3d9.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/WorldTransform.h"
#include "engine/device/Device_win.h"
#include "engine/device/tests/DeviceFixture_win.h"
#include "engine/effect/EffectValue_win.h"
#include "engine/effectmaterial/FrameStateSorter.h"
#include "engine/effectmaterial/RenderPhase.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/resource/tests/HostPath_win.h"
#include "engine/resource/tests/TempTree_win.h"
#include "engine/scene/Camera.h"
#include "engine/scene/DeviceCamera_win.h"
#include "engine/scene/DeviceWorldTransform_win.h"
#include "engine/scene/ViewState.h"
#include "engine/scenefile/SceneCache_win.h"
#include "engine/scenefile/SceneFileSave.h"
#include "engine/scenefile/SceneKindsRender_win.h"
#include "engine/scenefile/tests/SavedSceneHelpers.h"
#include "engine/scenefile/tests/SceneWriter.h"
#include "engine/skin/SkinSceneKind_win.h"
#include "engine/skin/SkinnedModel_win.h"
#include "engine/skin/tests/SkinBlockWriter.h"
#include "engine/texture/TextureGenerators_win.h"
#include "tests/support/CaseName.h"

using namespace Tk3D;
using namespace Tk3D::SceneFile::Testing;
namespace Fixture = Tk3D::SceneFile::Testing; // its CSceneWriter is the test byte writer

namespace {

constexpr UINT kSize = 64;
constexpr uint32_t kClear = 0x000040;
constexpr float kQuarterTurn = 1.5707964f;

struct CColour {
    float r, g, b;
    uint32_t blendMode = 0;
};
const CColour kRed{1, 0, 0}, kGreen{0, 1, 0}, kBlue{0, 0, 1};

struct CSkinSpec {
    std::string name;
    std::vector<CColour> materials;
    std::vector<uint8_t> block; // empty: no data block
    uint32_t boneSlots = 2;     // bone 0 is Root, every further bone Tip
};

void transformTail(Fixture::CSceneWriter& w, const CMatrix& m)
{
    w.literal();
    w.bytes(&m, sizeof m);
    for (int i = 0; i < 4; ++i)
        w.literalU32(0);
    w.literalBool(true);
}

// A material of the default effect with its colour and blend mode.
void material(Fixture::CSceneWriter& w, const CColour& c)
{
    w.newRef();
    w.i32(0).null().null();
    w.u32(c.blendMode).u32(3).u32(3).u32(0);
    w.i32(1).string("colour").literal().floats({c.r, c.g, c.b, 1});
    w.i32(0).i32(0).i32(0).i32(0);
    w.null(); // no effect record: the default effect
}

// A camera "Eye" at the origin looking along +z, a group "Root" at (-2, 0, 6) holding a node "Tip"
// at (2, 0, 0) from it, and the skinned models, whose bone 0 is Root and every further bone Tip.
std::vector<uint8_t> skinScene(const std::vector<CSkinSpec>& skins)
{
    Fixture::CSceneWriter w(19);
    w.sceneHead().i32(int32_t(2 + skins.size()));
    w.beginNode("Eye", "CAME");
    w.literalFloat(1.2f).u32(0).literalFloat(0.5f).literalFloat(50);
    w.plainTail();
    const int32_t root = w.beginNode("Root", "GROU");
    w.i32(1);
    const int32_t tip = w.beginNode("Tip", "NODE");
    transformTail(w, CMatrix::translation(2, 0, 0));
    w.null(); // no bounds
    transformTail(w, CMatrix::translation(-2, 0, 6));
    std::vector<int32_t> models;
    for (const CSkinSpec& skin : skins) {
        models.push_back(w.beginNode(skin.name, "SKIN"));
        w.u32(uint32_t(skin.materials.size()));
        for (const CColour& c : skin.materials)
            material(w, c);
        w.u32(skin.boneSlots);
        for (uint32_t slot = 0; slot < skin.boneSlots; ++slot)
            w.backRef(slot == 0 ? root : tip);
        if (skin.block.empty()) {
            w.null();
        } else {
            w.newRef();
            w.dataBlock(skin.block.data(), uint32_t(skin.block.size()));
        }
        w.plainTail();
    }
    w.i32(int32_t(1 + skins.size())).string("Tip").backRef(tip);
    for (size_t i = 0; i < skins.size(); ++i)
        w.string(skins[i].name).backRef(models[i]);
    w.i32(0).i32(0); // named texture maps and materials
    w.emptyAnimationTail();
    return w.bytes();
}

// The strip of the skinning tests in the plane z = 6, `quads` quads wide, face attribute = quad.
std::vector<uint8_t> stripBlock(uint32_t quads = 4, bool attributePerQuad = false)
{
    Testing::TestSkinBlock b = Testing::twoBoneStrip(0xFFFFFFFF, 6, quads);
    b.bones[0].bind = CMatrix::translation(-2, 0, 6); // where Root and Tip stand: at rest nothing moves
    b.bones[1].bind = CMatrix::translation(0, 0, 6);
    if (attributePerQuad)
        for (uint32_t f = 0; f < b.faceCount(); ++f)
            b.attributeIds.push_back(f / 2);
    return b.build();
}

// The pixel of the point (x, y) of the plane z = 6 seen by the camera "Eye".
struct CPixel {
    UINT x, y;
};
CPixel pixelAt(float x, float y)
{
    const float perUnit = float(kSize) / 2 / (6 * std::tan(0.6f));
    return {UINT(float(kSize) / 2 + x * perUnit), UINT(float(kSize) / 2 - y * perUnit)};
}

uint32_t rgb(const CColour& c)
{
    return uint32_t(c.r * 255) << 16 | uint32_t(c.g * 255) << 8 | uint32_t(c.b * 255);
}

// The vertex processing a device is created with.
struct CProcessing {
    const char* name;
    DWORD behaviour;
};

class SkinnedModelScene : public Testing::DeviceTest, public testing::WithParamInterface<CProcessing> {
protected:
    SkinnedModelScene() : DeviceTest(kSize, kSize, Testing::DeviceUse::Engine, GetParam().behaviour) {}

    void SetUp() override
    {
        DeviceTest::SetUp();
        installRenderSceneKinds();
        installSkinSceneKind();
        installTextureGenerators();
        installDeviceCameraLink();
        // The scenes are written to a folder of their own, the effects come from the test data.
        resetResourceSearch();
        ASSERT_EQ(mountResources(m_files.makeFolder("Media").c_str()), 1);
        ASSERT_EQ(mountResources(Testing::hostPathForWine(TK_TEST_DATA_DIR).c_str()), 1);
        JCamera::applyViewProjection(nullptr);
        renderPhase() = 0;
        viewportRecord().viewport = {0, 0, kSize, kSize, 0.0f, 1.0f};
        setViewport();
    }
    void TearDown() override
    {
        m_scene = nullptr;
        JCamera::applyViewProjection(nullptr);
        EXPECT_EQ(renderPhase(), 0);
        clearResourceCaches();
        clearEffectCache();
        resetResourceSearch();
        setEffectEvaluateHook(nullptr);
        setCameraDevice(nullptr);
        DeviceTest::TearDown();
    }

    JScene& open(const std::vector<CSkinSpec>& skins, const std::string& file = "skin.scn")
    {
        const std::vector<uint8_t> bytes = skinScene(skins);
        m_files.write("Media/" + file, bytes);
        m_scene = openScene(file);
        return *m_scene;
    }
    JSkinnedModel* model(const std::string& name) { return dynamic_cast<JSkinnedModel*>(m_scene->getNamedNode(name)); }
    void turnTip(float angle)
    {
        m_scene->getNamedNode("Tip")->setTransform(CMatrix::rotationZ(angle) * CMatrix::translation(2, 0, 0));
    }
    // One frame: clears, renders the scene through its camera without render context, ends the
    // scene and the frame.
    void renderFrame()
    {
        dev.get()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
        JCamera::applyViewProjection(nullptr); // a reset device has lost the camera's projection
        static_cast<JCamera*>(m_scene->getChild(0))->activate();
        m_scene->render(false, nullptr);
        endScene();
        advanceRenderFrame();
    }
    uint32_t pixel(float x, float y)
    {
        const CPixel p = pixelAt(x, y);
        return dev.readBackBufferPixel(p.x, p.y);
    }
    bool hardwarePath() const { return GetParam().behaviour == D3DCREATE_HARDWARE_VERTEXPROCESSING; }
    bool deviceBlends() const { return getDeviceCaps().MaxVertexBlendMatrices >= 2; }

    Testing::TempTree m_files;
    JPtr<JScene> m_scene;
};

void expectColour(uint32_t pixel, uint32_t expected, const std::string& what = "")
{
    EXPECT_TRUE(Testing::closeTo(pixel, expected)) << std::hex << pixel << " instead of " << expected << " " << what;
}

class CRecordingContext : public IRenderContext {
public:
    void add(const CVector3f& point, COrderedBatch* batch) override
    {
        points.push_back(point);
        batches.push_back(batch);
    }
    std::vector<CVector3f> points;
    std::vector<COrderedBatch*> batches;
};

} // namespace

TEST_P(SkinnedModelScene, TheStripLoadsAsASkinnedModelAndBendsWhenItsTipTurns)
{
    const std::vector<uint8_t> block = stripBlock();
    open({{"Strip", {kGreen}, block}});
    JSkinnedModel* strip = model("Strip");
    ASSERT_TRUE(strip) << "a SKIN record makes a skinned model";
    ASSERT_EQ(strip->materials().size(), 1u);
    ASSERT_EQ(strip->bones().size(), 2u);
    EXPECT_EQ(strip->bones()[1].get(), m_scene->getNamedNode("Tip"));
    ASSERT_TRUE(strip->getMesh() && strip->getMesh()->getData());
    const JMappedMemory& data = *strip->getMesh()->getData();
    EXPECT_EQ(std::vector<uint8_t>(data.getData(), data.getData() + data.getSize()), block);

    renderFrame();
    const JSkinnedMesh& mesh = *strip->getMesh();
    EXPECT_TRUE(mesh.lastError().empty()) << mesh.lastError();
    if (hardwarePath() && deviceBlends()) {
        EXPECT_TRUE(mesh.hardwareMesh());
        EXPECT_FALSE(mesh.softwareMesh()) << "every face needs at most two matrices";
        setWorldMatrix(nullptr); // the camera frame's identity
        strip->render(false, nullptr);
        endScene();
        EXPECT_EQ(getWorldTransformOwner(), kNoWorldTransformOwner) << "world matrix 0 holds a bone now";
        advanceRenderFrame();
        std::printf("hardware path: %s vertex blending, %lu matrices, %zu bone combinations\n",
                    mesh.indexedInfluences() > 0 ? "indexed" : "plain", getDeviceCaps().MaxVertexBlendMatrices,
                    mesh.hardwareBatches().size());
    } else {
        EXPECT_FALSE(mesh.hardwareMesh());
        EXPECT_TRUE(mesh.softwareMesh());
        EXPECT_TRUE(strip->softwareVertices());
        EXPECT_EQ(strip->softwareBatches().size(), 1u);
    }
    expectColour(pixel(-1.5f, 0), rgb(kGreen));
    expectColour(pixel(1.5f, 0), rgb(kGreen));
    expectColour(pixel(0, 1.5f), kClear);

    turnTip(kQuarterTurn);
    renderFrame();
    expectColour(pixel(-1.5f, 0), rgb(kGreen), "the root half stays");
    expectColour(pixel(1.5f, 0), kClear, "the tip half has left");
    expectColour(pixel(0, 1.5f), rgb(kGreen), "and stands up");
    EXPECT_TRUE(frameStateSorter().isEmpty());
}

TEST_P(SkinnedModelScene, FacesTheDeviceCannotBlendAreSkinnedOnTheProcessorBesideTheOthers)
{
    // A strip of two quads: quad 0 moved by the root alone, quad 1 by five bones, more than any
    // device blends. Every bone is bound where its node stands, so nothing moves.
    Testing::TestSkinBlock b = Testing::twoBoneStrip(0xFFFFFFFF, 6, 2);
    b.bones.resize(5);
    for (uint32_t k = 0; k < 5; ++k) {
        b.bones[k].bind = k == 0 ? CMatrix::translation(-2, 0, 6) : CMatrix::translation(0, 0, 6);
        b.bones[k].influences.clear();
        if (k == 0)
            for (uint32_t v = 0; v < 4; ++v)
                b.bones[k].influences.push_back({v, 1.0f});
        for (uint32_t v = 4; v < 6; ++v)
            b.bones[k].influences.push_back({v, 0.2f});
    }
    open({{"Mixed", {kBlue}, b.build(), 5}});
    renderFrame();
    const JSkinnedMesh& mesh = *model("Mixed")->getMesh();
    EXPECT_TRUE(mesh.lastError().empty()) << mesh.lastError();
    EXPECT_TRUE(mesh.softwareMesh());
    EXPECT_EQ(bool(mesh.hardwareMesh()), hardwarePath() && deviceBlends());
    expectColour(pixel(-0.5f, 0), rgb(kBlue));
    expectColour(pixel(0.5f, 0), rgb(kBlue));
}

TEST_P(SkinnedModelScene, TheMaterialOfAnAttributeIsItsIdModuloTheMaterialCount)
{
    open({{"Row", {kRed, kGreen, kBlue}, stripBlock(5, true)}});
    renderFrame();
    // Quads 0 to 4 lie at x = -2 ... 2; ids 3 and 4 take materials 0 and 1.
    const CColour expected[5] = {kRed, kGreen, kBlue, kRed, kGreen};
    for (int quad = 0; quad < 5; ++quad)
        expectColour(pixel(float(quad - 2), 0), rgb(expected[quad]), "quad " + std::to_string(quad));
}

TEST_P(SkinnedModelScene, BlendingMaterialsMakeOneOrderedBatchAtDepthZero)
{
    CColour glassRed = kRed, glassBlue = kBlue;
    glassRed.blendMode = glassBlue.blendMode = 1;
    open({{"Glass", {glassRed, kGreen, glassBlue}, stripBlock(5, true)}});
    JSkinnedModel& glass = *model("Glass");
    static_cast<JCamera*>(m_scene->getChild(0))->activate();
    dev.get()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);

    CRecordingContext context;
    glass.render(false, &context);
    ASSERT_EQ(context.batches.size(), 1u) << "one ordered batch, however many batches blend";
    EXPECT_EQ(context.batches[0], &glass);
    EXPECT_EQ(context.points[0], CVector3f(0, 0, 0));
    EXPECT_FALSE(frameStateSorter().isEmpty()) << "the opaque batches wait for the context's owner";
    frameStateSorter().flush();
    context.batches[0]->draw();
    endScene();
    const CColour expected[5] = {kRed, kGreen, kBlue, kRed, kGreen};
    for (int quad = 0; quad < 5; ++quad)
        expectColour(pixel(float(quad - 2), 0), rgb(expected[quad]), "quad " + std::to_string(quad));

    // Without a context the model flushes the frame's sorter and its own order sorter itself.
    renderFrame();
    EXPECT_TRUE(frameStateSorter().isEmpty());
    for (int quad = 0; quad < 5; ++quad)
        expectColour(pixel(float(quad - 2), 0), rgb(expected[quad]), "quad " + std::to_string(quad));
}

TEST_P(SkinnedModelScene, ABadBlockIsReportedAndTheRestOfTheSceneDraws)
{
    Testing::TestSkinBlock bad = Testing::twoBoneStrip(0xFFFFFFFF, 6);
    bad.indices[4] = 40; // face 1 names a vertex the block does not have
    open({{"Bad", {kRed}, bad.build()},
          {"NoMaterials", {}, stripBlock()},
          {"NoMesh", {kRed}, {}},
          {"Good", {kGreen}, stripBlock()}});
    turnTip(kQuarterTurn);
    renderFrame();
    const JSkinnedMesh& mesh = *model("Bad")->getMesh();
    EXPECT_NE(mesh.lastError().find("Skinned mesh data: face 1 names vertex 40 of 10"), std::string::npos)
        << mesh.lastError();
    EXPECT_NE(mesh.lastError().find("skin.scn"), std::string::npos) << mesh.lastError();
    EXPECT_FALSE(mesh.hardwareMesh() || mesh.softwareMesh());
    EXPECT_TRUE(model("Bad")->hardwareBatches().empty() && model("Bad")->softwareBatches().empty());
    EXPECT_EQ(model("NoMesh")->getMesh(), nullptr);
    expectColour(pixel(-1.5f, 0), rgb(kGreen));
    expectColour(pixel(0, 1.5f), rgb(kGreen), "the good model bends");
    expectColour(pixel(1.5f, 0), kClear, "models without materials or mesh draw nothing");
}

TEST_P(SkinnedModelScene, ABoneBeyondTheModelsBoneListStandsInWorldSpace)
{
    // The mesh has two bones, the model lists one: the tip bone counts as a null bone, placed by
    // the view alone, and the root half still stands where its bone is.
    open({{"OneBone", {kBlue}, stripBlock(), 1}});
    renderFrame();
    EXPECT_TRUE(model("OneBone")->getMesh()->lastError().empty());
    expectColour(pixel(-1.5f, 0), rgb(kBlue));
}

TEST_P(SkinnedModelScene, ResetAndNewDevicesRebuildWhatTheModelDraws)
{
    open({{"Strip", {kGreen}, stripBlock()}});
    JSkinnedModel& strip = *model("Strip");
    renderFrame();
    const size_t hardware = strip.hardwareBatches().size(), software = strip.softwareBatches().size();
    EXPECT_GT(hardware + software, 0u);

    setDeviceRestored(false);
    EXPECT_TRUE(strip.hardwareBatches().empty());
    EXPECT_TRUE(strip.softwareBatches().empty());
    EXPECT_FALSE(strip.softwareVertices());
    ASSERT_EQ(dev.reset(), D3D_OK);
    setDeviceRestored(true);
    EXPECT_EQ(strip.hardwareBatches().size(), hardware);
    EXPECT_EQ(strip.softwareBatches().size(), software);
    turnTip(kQuarterTurn);
    renderFrame();
    expectColour(pixel(0, 1.5f), rgb(kGreen));

    setDevice(nullptr);
    EXPECT_FALSE(strip.getMesh()->hardwareMesh() || strip.getMesh()->softwareMesh());
    useAsEngineDevice();
    turnTip(0);
    renderFrame();
    expectColour(pixel(1.5f, 0), rgb(kGreen));
}

TEST_P(SkinnedModelScene, ACloneIsBentByItsOwnBones)
{
    open({{"Strip", {kGreen}, stripBlock()}});
    JPtr<JScene> copy = static_pointer_cast<JScene>(m_scene->clone());
    auto* strip = dynamic_cast<JSkinnedModel*>(copy->getNamedNode("Strip"));
    ASSERT_TRUE(strip);
    EXPECT_NE(strip, model("Strip"));
    EXPECT_EQ(strip->bones()[1].get(), copy->getNamedNode("Tip"));
    EXPECT_NE(strip->bones()[1].get(), m_scene->getNamedNode("Tip"));
    EXPECT_EQ(strip->getMesh(), model("Strip")->getMesh()) << "the mesh is shared";
    EXPECT_EQ(strip->materials()[0].get(), model("Strip")->materials()[0].get());

    m_scene = copy; // the copy is drawn; its tip turns, the cached scene's does not
    turnTip(kQuarterTurn);
    renderFrame();
    expectColour(pixel(0, 1.5f), rgb(kGreen));
}

TEST_P(SkinnedModelScene, AWrittenSkinnedModelReadsBackTheSameAndBends)
{
    // The strip's scene saved by the engine's writer, with a second model whose bone list holds
    // an empty slot and a bone found nowhere else in the scene, and which has no materials and no
    // mesh. The saved file reads back with the same models and writes the same bytes again.
    const std::vector<uint8_t> block = stripBlock();
    open({{"Strip", {kGreen, kRed}, block}, {"Rig", {}, {}}});
    JPtr<JNode> loose = makeJ<JNode>();
    loose->setName("Loose");
    model("Rig")->editBones() = {nullptr, loose, JPtr<JNode>(m_scene->getNamedNode("Tip"))};
    CSceneExternals names;
    names.add(model("Strip")->materials()[0]->getEffect(), "default.fx");
    saveSceneFile(m_files / "Media\\written.scn", *m_scene, names);
    const std::vector<uint8_t> bytes = sceneFileBytes(*m_scene, names);

    m_scene = openScene("written.scn");
    JSkinnedModel* strip = model("Strip");
    JSkinnedModel* rig = model("Rig");
    ASSERT_TRUE(strip && rig);
    ASSERT_EQ(strip->materials().size(), 2u);
    ASSERT_EQ(strip->bones().size(), 2u);
    EXPECT_EQ(strip->bones()[0].get(), m_scene->getChild(1));
    EXPECT_EQ(strip->bones()[1].get(), m_scene->getNamedNode("Tip"));
    ASSERT_TRUE(strip->getMesh() && strip->getMesh()->getData());
    const JMappedMemory& data = *strip->getMesh()->getData();
    EXPECT_EQ(std::vector<uint8_t>(data.getData(), data.getData() + data.getSize()), block);
    EXPECT_TRUE(rig->materials().empty());
    EXPECT_EQ(rig->getMesh(), nullptr);
    ASSERT_EQ(rig->bones().size(), 3u);
    EXPECT_EQ(rig->bones()[0], nullptr);
    ASSERT_TRUE(rig->bones()[1]);
    EXPECT_EQ(rig->bones()[1]->getName(), "Loose");
    EXPECT_EQ(rig->bones()[2].get(), m_scene->getNamedNode("Tip"));
    const std::vector<uint8_t> again = sceneFileBytes(*m_scene, names);
    EXPECT_EQ(dumpOf(again), dumpOf(bytes));
    EXPECT_EQ(again, bytes);

    renderFrame();
    expectColour(pixel(1.5f, 0), rgb(kGreen));
    turnTip(kQuarterTurn);
    renderFrame();
    expectColour(pixel(-1.5f, 0), rgb(kGreen), "the root half stays");
    expectColour(pixel(1.5f, 0), kClear, "the tip half has left");
    expectColour(pixel(0, 1.5f), rgb(kGreen), "and stands up");
}

INSTANTIATE_TEST_SUITE_P(VertexProcessing, SkinnedModelScene,
                         testing::Values(CProcessing{"software", D3DCREATE_SOFTWARE_VERTEXPROCESSING},
                                         CProcessing{"hardware", D3DCREATE_HARDWARE_VERTEXPROCESSING}),
                         Testing::CaseName());
