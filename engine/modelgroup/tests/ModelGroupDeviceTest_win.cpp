// Model groups on a real Direct3D 9 device: a block made here with an opaque box and two
// transparent panes, drawn through the state sorter and the order sorter, pixels read back.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/buffers/DynamicBuffers_win.h"
#include "engine/device/Device_win.h"
#include "engine/device/tests/DeviceFixture_win.h"
#include "engine/effect/EffectValue_win.h"
#include "engine/effectmaterial/FrameStateSorter.h"
#include "engine/effectmaterial/RenderPhase.h"
#include "engine/modelgroup/ModelGroup_win.h"
#include "engine/modelgroup/tests/BlockBuilder.h"
#include "engine/resource/tests/MemoryMapping_win.h"
#include "engine/scene/SceneQueries.h"
#include "engine/scene/ViewState.h"
#include "engine/texture/tests/TechniqueRecords_win.h"

using namespace Tk3D;

namespace {

// One fixed-function pass that draws the vertex colours.
const char kVertexColourEffect[] = R"(
technique VertexColour
{
    pass P0
    {
        Lighting = FALSE;
        ColorOp[0] = SELECTARG1;
        ColorArg1[0] = DIFFUSE;
        AlphaOp[0] = SELECTARG1;
        AlphaArg1[0] = DIFFUSE;
    }
}
)";

constexpr uint32_t kColourFVF = 0x042; // position and diffuse colour

// Appends the 16 bytes of one kColourFVF vertex: three floats, then the colour word.
void appendColouredVertex(Testing::TestMesh& m, float x, float y, float z, uint32_t colour)
{
    const float p[3] = {x, y, z};
    const auto* b = reinterpret_cast<const uint8_t*>(p);
    m.vertexBytes.insert(m.vertexBytes.end(), b, b + 12);
    const auto* c = reinterpret_cast<const uint8_t*>(&colour);
    m.vertexBytes.insert(m.vertexBytes.end(), c, c + 4);
}

// Appends a square of side 2 * half at depth z as two triangles, each with its own attribute id.
// The vertices already present set the base: after one quad of 64 bytes the next starts at index
// 4.
void appendQuad(Testing::TestMesh& m, float z, float half, uint32_t colour, uint32_t attributeId)
{
    const uint16_t base = uint16_t(m.vertexBytes.size() / 16);
    appendColouredVertex(m, -half, -half, z, colour);
    appendColouredVertex(m, -half, half, z, colour);
    appendColouredVertex(m, half, half, z, colour);
    appendColouredVertex(m, half, -half, z, colour);
    for (uint16_t i : {0, 1, 2, 0, 2, 3})
        m.indices.push_back(uint16_t(base + i));
    m.attributeIds.push_back(attributeId);
    m.attributeIds.push_back(attributeId);
}

// An opaque green square (half size 1) at z = 6 (attribute 0, material 0), and two half-transparent panes that
// cover it: red at z = 2 (sorted triangles 0, 1) and blue at z = 3 (triangles 2, 3), attribute 1
// with material 1. The sort tree splits them at z = 2.5.
std::vector<uint8_t> sceneBlock(uint32_t redPaneAttribute = 1)
{
    Testing::TestBlock b;
    b.meshes.resize(1);
    b.meshes[0].fvf = kColourFVF;
    appendQuad(b.meshes[0], 6, 1, 0xFF00FF00, 0);
    b.sorted.fvf = kColourFVF;
    // The top byte 0x80 is an alpha of 128 out of 255, the half strength that the expected colours
    // rest on.
    appendQuad(b.sorted, 2, 4, 0x80FF0000, redPaneAttribute);
    appendQuad(b.sorted, 3, 4, 0x800000FF, 1);
    // Node 1, in front of the plane, lists the blue triangles and node 2 the red ones. The eye at
    // the origin is behind the plane (0 - 2.5 < 0), so the far side, 2 and 3, has to come out
    // before 0 and 1.
    b.sortNodes = {{1, 2, 0, 0, 1, -2.5f, {}, {}}, {-1, -1, 0, 0, 0, 1, {2, 3}, {}}, {-1, -1, 0, 0, 0, 1, {0, 1}, {}}};
    // The solid box reaches from z = 5 to z = 7 around the green square, so queries meet a surface
    // at z = 5 where nothing is drawn.
    b.solidNodes = Testing::boxSolidTree({-1, -1, 5}, {1, 1, 7});
    // Only ids 0 and 1 have entries; a red pane given another id, such as 9, finds none.
    b.attributes = {{0, 0, -1}, {0, 1, -2}};
    b.lightmaps = {{2, 2, {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF}}};
    return b.build();
}

// Fixture with the eye at the origin looking along +z and two materials that share one effect. The
// hook, render phase, view volume and pick mask are global, so what one test sets must not reach
// the next.
class ModelGroupOnDevice : public Testing::DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        IDirect3DDevice9* d = dev.get();
        const CMatrix identity;
        // At z = 6 the view reaches 6 * tan(0.6), about 4.1, to each side, so the green square of
        // half size 1 covers only the middle. At z = 2 and z = 3 it reaches about 1.4 and 2.1, so
        // panes of half size 4 fill it. That is why a pixel near the corner shows the panes alone.
        const CMatrix projection = CMatrix::perspectiveFovLH(1.2f, 1.0f, 0.5f, 50.0f);
        d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&identity));
        d->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(&identity));
        d->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(&projection));
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        // Without culling, the winding of the quads has no influence on the pixels.
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        setEffectEvaluateHook(&Testing::recordTechniques);
        renderPhase() = 0;
        // One byte less than the array, to leave out the terminating zero of the literal.
        std::vector<uint8_t> text(kVertexColourEffect, kVertexColourEffect + sizeof kVertexColourEffect - 1);
        effect = makeJ<JMappedShader>(makeJ<Testing::CMemoryMapping>(text).get());
        materials = {makeJ<JMaterial2>(effect.get()), makeJ<JMaterial2>(effect.get())};
        // No camera is active: the view volume in world space is a large box around the scene.
        // Without a camera, world space is the camera's space.
        savedView = viewState().cameraSpacePolytope;
        viewState().cameraSpacePolytope = makeJ<JBoundingPolytope>(CBoundingBoxf({-100, -100, -100}, {100, 100, 100}));
    }
    void TearDown() override
    {
        endScene();
        // Drawing must hand the render phase back at the 0 that SetUp gave it.
        EXPECT_EQ(renderPhase(), 0);
        // The materials go before the effect they share, and both before the base class tears
        // down, so the fixture holds neither when the device test ends.
        materials.clear();
        effect = nullptr;
        DeviceTest::TearDown();
        setEffectEvaluateHook(nullptr);
        viewState().cameraSpacePolytope = savedView;
        sceneQueries().pickMask = 0;
    }
    // The view volume in force before the test, kept so that TearDown can put it back.
    JPtr<JBoundingPolytope> savedView;
    JPtr<JMappedShader> effect;
    JModelGroup::MaterialVector materials;
};

// Compares red, green and blue and ignores alpha. The tolerance of 3 steps leaves room for
// rounding in two blends.
void expectColour(uint32_t pixel, int r, int g, int b)
{
    EXPECT_NEAR(int((pixel >> 16) & 0xFF), r, 3) << std::hex << pixel;
    EXPECT_NEAR(int((pixel >> 8) & 0xFF), g, 3) << std::hex << pixel;
    EXPECT_NEAR(int(pixel & 0xFF), b, 3) << std::hex << pixel;
}

} // namespace

TEST_F(ModelGroupOnDevice, OpaqueBoxAndPanesDrawBackToFront)
{
    auto group = makeJ<JModelGroup>(JPtr<JMappedMemory>(makeJ<Testing::CMemoryMapping>(sceneBlock())), materials);
    group->addChild(makeJ<JGroup>().get()); // children: the sorted block goes through the order sorter
    dev.get()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    group->render(false, nullptr);
    endScene();
    ASSERT_TRUE(group->getData()->lastError().empty()) << group->getData()->lastError();
    // Two triangles for each pane. The count would be the same in the wrong order, so the pixels
    // must tell: red first and blue last would give (64, 64, 128) in the middle.
    EXPECT_EQ(group->getData()->emittedTriangleCount(), 4u);
    // Green, then blue over it at half strength, then red over that: (128, 64, 64).
    expectColour(dev.readBackBufferPixel(32, 32), 128, 64, 64);
    // Outside the opaque square only the panes: (128, 0, 64).
    expectColour(dev.readBackBufferPixel(2, 2), 128, 0, 64);

    DWORD blend = 0, zwrite = 0;
    dev.get()->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
    dev.get()->GetRenderState(D3DRS_ZWRITEENABLE, &zwrite);
    EXPECT_EQ(blend, TRUE); // the baseline, restored after the sorted block
    EXPECT_EQ(zwrite, TRUE);
}

TEST_F(ModelGroupOnDevice, MaterialIndexOutsideTheVectorSkipsTheBatch)
{
    // The attribute entry itself still exists, so this tests the material lookup alone. The opaque
    // square keeps material 0 and is drawn, while the corner pixel keeps the clear colour.
    materials.resize(1); // attribute 1 names material 1, which does not exist
    auto group = makeJ<JModelGroup>(JPtr<JMappedMemory>(makeJ<Testing::CMemoryMapping>(sceneBlock())), materials);
    group->addChild(makeJ<JGroup>().get());
    dev.get()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    group->render(false, nullptr);
    endScene();
    expectColour(dev.readBackBufferPixel(32, 32), 0, 255, 0);
    expectColour(dev.readBackBufferPixel(2, 2), 0, 0, 0);
}

TEST_F(ModelGroupOnDevice, MalformedBlockBuildsNothing)
{
    std::vector<uint8_t> bytes = sceneBlock();
    // Half a block cannot be read: the error text must be set, no mesh built and no batch left
    // waiting in the state sorter.
    bytes.resize(bytes.size() / 2);
    auto group = makeJ<JModelGroup>(JPtr<JMappedMemory>(makeJ<Testing::CMemoryMapping>(bytes)), materials);
    group->render(false, nullptr);
    endScene();
    EXPECT_FALSE(group->getData()->lastError().empty());
    EXPECT_TRUE(group->getData()->meshes().empty());
    EXPECT_TRUE(frameStateSorter().isEmpty());
}

TEST_F(ModelGroupOnDevice, PickAndPointQueriesUseTheSolidTree)
{
    auto group = makeJ<JModelGroup>(JPtr<JMappedMemory>(makeJ<Testing::CMemoryMapping>(sceneBlock())), materials);
    group->setMask(2, 1, 0, 1);
    sceneQueries().pickMask = 1;
    // The segment runs up the z axis and enters the solid box through its near face, hence a hit
    // at z = 5 and not at the square's 6.
    group->pick({0, 0, 0}, {0, 0, 10}, true);
    EXPECT_EQ(sceneQueries().pickResult, group.get());
    EXPECT_NEAR(modelGroupPickHitPoint().z, 5.0f, 1e-4f);
    // At x = y = 3 the segment passes beside the box. The result of the first pick must be gone as
    // well, not merely left unchanged.
    group->pick({3, 3, 0}, {3, 3, 10}, true);
    EXPECT_EQ(sceneQueries().pickResult, nullptr);
    EXPECT_NE(group->containsPoint({0, 0, 6}), 0);
    EXPECT_EQ(group->containsPoint({0, 0, 4}), 0);
    // The same point counted as inside a moment ago; with a pick mask of 0 the group must no
    // longer answer.
    sceneQueries().pickMask = 0;
    EXPECT_EQ(group->containsPoint({0, 0, 6}), 0);
}

TEST_F(ModelGroupOnDevice, CloneSharesTheDataAndRebuildsItsBatches)
{
    auto group = makeJ<JModelGroup>(JPtr<JMappedMemory>(makeJ<Testing::CMemoryMapping>(sceneBlock())), materials);
    // Validated before cloning, so the original already has batches that the clone could wrongly
    // take over.
    group->validateIfChanged();
    JPtr<JSceneGraphObject> copy = group->clone();
    auto* clone = static_cast<JModelGroup*>(copy.get());
    EXPECT_EQ(clone->getData(), group->getData());
    EXPECT_EQ(clone->materials().size(), 2u);
    EXPECT_EQ(clone->materials()[1], materials[1]);
    clone->validateIfChanged();
    ASSERT_EQ(clone->subsets().size(), 2u);
    // A batch must name the clone as its group, even though the data behind it is shared.
    EXPECT_EQ(clone->subsets()[1].group, clone);
}

TEST_F(ModelGroupOnDevice, WithoutChildrenThePanesDrawAtOnceWithTheOpaqueStates)
{
    // No child is added here, unlike in the first test, and that alone changes how the sorted
    // block is drawn. Blending would have given (128, 64, 64) at the same pixel.
    auto group = makeJ<JModelGroup>(JPtr<JMappedMemory>(makeJ<Testing::CMemoryMapping>(sceneBlock())), materials);
    dev.get()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    group->render(false, nullptr);
    endScene();
    // No blending after the opaque flush: the nearest pane, drawn last, covers everything.
    expectColour(dev.readBackBufferPixel(32, 32), 255, 0, 0);
}

TEST_F(ModelGroupOnDevice, InsideAnotherSortersContextTheSortedBlockIsHandedOn)
{
    // A context that records what it is given and never draws it, so the test can look at the
    // hand-over by itself.
    struct CCollecting : IRenderContext {
        void add(const CVector3f& point, COrderedBatch* batch) override
        {
            points.push_back(point);
            batches.push_back(batch);
        }
        std::vector<CVector3f> points;
        std::vector<COrderedBatch*> batches;
    } context;
    auto group = makeJ<JModelGroup>(JPtr<JMappedMemory>(makeJ<Testing::CMemoryMapping>(sceneBlock())), materials);
    group->render(false, &context);
    EXPECT_FALSE(frameStateSorter().isEmpty()); // the opaque batch waits for the owner's flush
    ASSERT_EQ(context.batches.size(), 1u);
    // The cast to the batch base makes both sides the same pointer type, as a base subobject may
    // lie at another address than the group.
    EXPECT_EQ(context.batches[0], static_cast<IRenderContext::COrderedBatch*>(group.get()));
    EXPECT_FLOAT_EQ(context.points[0].z, 2.5f); // the centre of the panes' box
    // Nothing has been sorted yet, since the collecting context never asks its batch to draw.
    EXPECT_EQ(group->getData()->emittedTriangleCount(), 0u);
    // Empties the shared state sorter, so the waiting opaque batch does not outlive the group.
    frameStateSorter().flush();
    endScene();
}

namespace {

// A unit box of subset vertices (position, normal, colour, two texture pairs) with attribute
// `id`, and its solid tree.
std::vector<uint8_t> subsetBoxBlock(uint32_t id)
{
    Testing::TestMesh box;
    Testing::appendBox(box, {0, 0, 0}, {1, 1, 1}, id);
    Testing::TestBlock b;
    b.withTables = false;
    b.meshes.resize(1);
    b.meshes[0].fvf = 0x252;
    for (const CVector3f& p : box.positions) {
        // Eleven 4-byte slots make the 44-byte vertex: position, normal (0, 0, 1), a colour whose
        // bits are zero, and two texture pairs.
        const float f[11] = {p.x, p.y, p.z, 0, 0, 1, 0, 0, 0, 0, 0};
        const auto* bytes = reinterpret_cast<const uint8_t*>(f);
        b.meshes[0].vertexBytes.insert(b.meshes[0].vertexBytes.end(), bytes, bytes + 44);
    }
    // The box helper fills positions only, so the wider vertices were packed by hand above; their
    // order is unchanged and the indices still fit.
    b.meshes[0].indices = box.indices;
    b.meshes[0].attributeIds = box.attributeIds;
    b.solidNodes = Testing::boxSolidTree({0, 0, 0}, {1, 1, 1});
    return b.build();
}

} // namespace

TEST_F(ModelGroupOnDevice, PlacedSubsetsMergeIntoOneMesh)
{
    auto data = makeJ<JModelGroupData>();
    auto& subsets = data->editSubsets();
    subsets.resize(3);
    subsets[0].data = makeJ<Testing::CMemoryMapping>(subsetBoxBlock(0));
    subsets[0].materialMap = {0};
    subsets[1].data = makeJ<Testing::CMemoryMapping>(subsetBoxBlock(1));
    // x becomes 5 - x, so the unit box lands between 4 and 5, and the determinant of -1 calls for
    // reversed triangles.
    subsets[1].placement = CMatrix::scaling(-1, 1, 1) * CMatrix::translation(5, 0, 0); // mirrored
    // The box's id 1 picks the second entry, so no triangle uses the 3, yet it still grows the
    // attribute table to four entries.
    subsets[1].materialMap = {3, 1};
    subsets[2].data = makeJ<Testing::CMemoryMapping>(subsetBoxBlock(0)); // an empty map: left out
    data->validateIfChanged();

    ASSERT_EQ(data->meshes().size(), 1u);
    ASSERT_TRUE(data->meshes()[0].mesh);
    // Two boxes of 12 triangles; the subset with the empty map would have made it 36.
    EXPECT_EQ(data->meshes()[0].mesh->GetNumFaces(), 24u);
    ASSERT_EQ(data->attributes().size(), 4u);
    EXPECT_EQ(data->attributes()[3].material, 3);
    EXPECT_NE(data->meshes()[0].range(0), nullptr);
    EXPECT_NE(data->meshes()[0].range(1), nullptr); // 1 modulo 2 maps to 1
    EXPECT_FLOAT_EQ(data->boxMeshes().min.x, 0.0f);
    EXPECT_FLOAT_EQ(data->boxMeshes().max.x, 5.0f);

    // x = 4.5 goes back to 0.5 in the subset's own space, which shows that the query undoes the
    // placement.
    EXPECT_EQ(data->queryPoint({4.5f, 0.5f, 0.5f}), 1u); // inside the mirrored copy
    EXPECT_EQ(data->queryPoint({2.5f, 0.5f, 0.5f}), 0u);

    data->setDuplicateOnClone(true);
    JPtr<JSceneGraphObject> copy = data->clone();
    auto* cloned = static_cast<JModelGroupData*>(copy.get());
    // With duplication switched on, the copy must start without subset descriptions although the
    // original has three.
    EXPECT_TRUE(cloned->editSubsets().empty());
}

TEST_F(ModelGroupOnDevice, ABlockWithoutSortedTrianglesIsBoundedByItsMeshes)
{
    // A small model away from the origin: its bounds are its own, not widened to the unit box.
    Testing::TestBlock b;
    b.meshes.resize(1);
    Testing::appendBox(b.meshes[0], {2, 3, 4}, {2.5f, 3.5f, 4.5f}, 0);
    b.attributes = {{0, 0, -1}};
    auto data = makeJ<JModelGroupData>(makeJ<Testing::CMemoryMapping>(b.build()).get());
    data->validateIfChanged();
    EXPECT_EQ(data->boxAll().min, CVector3f(2, 3, 4));
    EXPECT_EQ(data->boxAll().max, CVector3f(2.5f, 3.5f, 4.5f));
    // With no sorted triangles this box stays empty, and it must not pull the total bounds away
    // from the mesh's own.
    EXPECT_FALSE(data->boxSorted().isNonEmpty());
}

TEST_F(ModelGroupOnDevice, SortedTrianglesWithoutAnAttributeEntryAreNotDrawn)
{
    // Id 9 lies past the two-entry table. Only the red triangles may be dropped; the blue ones
    // from the same sorted block must still be drawn.
    auto group = makeJ<JModelGroup>(JPtr<JMappedMemory>(makeJ<Testing::CMemoryMapping>(sceneBlock(9))), materials);
    group->addChild(makeJ<JGroup>().get());
    dev.get()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    group->render(false, nullptr);
    endScene();
    expectColour(dev.readBackBufferPixel(32, 32), 0, 128, 128); // green under the blue pane only
}
