/*
 * Builds model group blocks in memory, turns them into bytes and checks what the reader makes of
 * them across versions, scopes and odd content. Each test fills a TestBlock, changes the field
 * under test, then passes build()'s bytes through read(). Tests that go on to look into the block
 * keep its bytes in a local beside it. The parameterised suite runs one set of checks over four
 * versions, and the single tests cover one rule each.
 */
#include "engine/modelgroup/ModelGroupFormat.h"

#include <gtest/gtest.h>

#include "tests/support/CaseName.h"

#include "engine/modelgroup/tests/BlockBuilder.h"

namespace Tk3D {
namespace {

using Testing::TestBlock;
using Testing::TestMesh;

CModelGroupBlock read(const std::vector<uint8_t>& bytes, BlockScope scope = BlockScope::Whole)
{
    return readModelGroupBlock(bytes.data(), bytes.size(), scope);
}

TestMesh triangleMesh(float z, uint32_t attributeId)
{
    TestMesh m;
    m.positions = {{0, 0, z}, {0, 1, z}, {1, 1, z}};
    m.indices = {0, 1, 2};
    m.attributeIds = {attributeId};
    return m;
}

// Below version 12 only one mesh goes in, yet the second attribute record stays, so the older
// layouts are read with an attribute that names a mesh beyond the list.
TestBlock twoMeshBlock(uint32_t version)
{
    TestBlock b;
    b.version = version;
    b.meshes = {triangleMesh(0, 0)};
    if (version >= 12)
        b.meshes.push_back(triangleMesh(1, 1));
    b.attributes = {{0, 0, -1}, {1, 1, -2}};
    b.lightmaps = {{2, 1, {0x00FF0000, 0x0000FF00}}};
    return b;
}

struct VariantCase {
    const char* name;
    uint32_t version;
    size_t meshes;
    int32_t secondMesh;    // the second attribute's mesh as read
    int32_t reservedCount; // -1 before version 8
};

class BlockVariants : public ::testing::TestWithParam<VariantCase> {};

TEST_P(BlockVariants, ReadsTheLayoutOfItsVersion)
{
    const VariantCase& c = GetParam();
    const auto bytes = twoMeshBlock(c.version).build();
    const CModelGroupBlock block = read(bytes);
    EXPECT_EQ(block.version, c.version);
    // Asserted rather than expected, because the following lines index into the list.
    ASSERT_EQ(block.meshes.size(), c.meshes);
    EXPECT_EQ(block.meshes[0].vertexCount, 3u);
    EXPECT_EQ(block.meshes[0].vertexSize, 12u);
    EXPECT_EQ(block.meshes[0].triangleCount, 1u);
    EXPECT_EQ(block.meshes[0].index(2), 2);
    // The last mesh is triangleMesh(0, 0) when there is one and triangleMesh(1, 1) when there are
    // two, so its attribute id is the mesh count less one.
    EXPECT_EQ(block.meshes.back().attributeId(0), c.meshes - 1);
    ASSERT_EQ(block.attributes.size(), 2u);
    EXPECT_EQ(block.attributes[1].id, 1u);
    EXPECT_EQ(block.attributes[1].material, 1);
    EXPECT_EQ(block.attributes[1].lightmap, -2);
    EXPECT_EQ(block.attributes[1].mesh, c.secondMesh);
    EXPECT_EQ(block.attributes[1].reservedCount, c.reservedCount);
    ASSERT_EQ(block.lightmaps.size(), 1u);
    EXPECT_EQ(block.lightmaps[0].width, 2u);
    EXPECT_EQ(loadLittle<uint32_t>(block.lightmaps[0].pixels, 1), 0x0000FF00u);
    EXPECT_FALSE(block.hasSorted());
}

// Versions 9 and 11 report mesh 1 while holding a single mesh: the index is read as stored, not
// checked against the mesh count. Version 7 reports 0 for the same record.
INSTANTIATE_TEST_SUITE_P(Versions, BlockVariants,
                         ::testing::Values(VariantCase{"V12TwoMeshBlocks", 12, 2, 1, 2},
                                           VariantCase{"V11OneBlockWithExtras", 11, 1, 1, 2},
                                           VariantCase{"V9NoExtras", 9, 1, 1, 2},
                                           VariantCase{"V7ShortAttributes", 7, 1, 0, -1}),
                         Tk3D::Testing::CaseName());

TEST(BlockReading, NegativeMeshIndexReadsAsZero)
{
    TestBlock b = twoMeshBlock(12);
    b.attributes[1].mesh = -4;
    // The temporary bytes live until the end of the full expression, so they still exist when the
    // field is read.
    EXPECT_EQ(read(b.build()).attributes[1].mesh, 0);
}

TEST(BlockReading, AnEmptyMeshBlockKeepsItsPlaceForLaterBlocks)
{
    TestBlock b = twoMeshBlock(12);
    // Goes in front, so the two triangles move to places 1 and 2. Dropping the empty mesh would
    // shift the numbers by which attributes name their meshes.
    b.meshes.insert(b.meshes.begin(), TestMesh{});
    const auto bytes = b.build();
    const CModelGroupBlock block = read(bytes);
    ASSERT_EQ(block.meshes.size(), 3u);
    EXPECT_TRUE(block.meshes[0].isEmpty());
    EXPECT_FALSE(block.meshes[2].isEmpty());
}

TEST(BlockReading, OldSortNodesNegateTheirPlaneAndHaveNoSecondList)
{
    TestBlock b;
    b.version = 8;
    b.meshes = {triangleMesh(0, 0)};
    b.sorted = triangleMesh(2, 0);
    // In order: two children, the plane's normal and d, then lists A and B.
    b.sortNodes = {{-1, -1, 0, 0, 1, 4, {0}, {}}};
    const auto bytes = b.build();
    const CModelGroupBlock block = read(bytes);
    ASSERT_TRUE(block.hasSorted());
    ASSERT_EQ(block.sortNodes.size(), 1u);
    EXPECT_EQ(block.sortNodes[0].d, 4.0f); // stored as -4
    EXPECT_EQ(block.sortNodes[0].countB, 0u);
}

TEST(BlockReading, SubsetScopeStopsAfterTheSolidTree)
{
    TestBlock b = twoMeshBlock(12);
    b.withTables = false;
    b.solidNodes = Testing::boxSolidTree({0, 0, 0}, {1, 1, 1});
    const auto bytes = b.build();
    const CModelGroupBlock block = read(bytes, BlockScope::SubsetOnly);
    EXPECT_EQ(block.solidNodes.size(), 13u);
    EXPECT_TRUE(block.attributes.empty());
    // The same bytes read whole must fail, because the tables after the tree were left out.
    EXPECT_THROW(read(b.build()), CModelGroupFormatError);
}

} // namespace
} // namespace Tk3D
