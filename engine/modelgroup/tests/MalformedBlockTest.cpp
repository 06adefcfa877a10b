// Blocks that lie about their contents are refused with a format error before anything is used.
#include <gtest/gtest.h>

#include "tests/support/CaseName.h"

#include <functional>

#include "engine/modelgroup/ModelGroupFormat.h"
#include "engine/modelgroup/tests/BlockBuilder.h"

namespace Tk3D {
namespace {

using Testing::TestBlock;

// A block using every part: two meshes, a sorted block with a three-node tree, a solid tree,
// attributes and a lightmap.
TestBlock fullBlock()
{
    TestBlock b;
    b.meshes.resize(2);
    Testing::appendBox(b.meshes[0], {0, 0, 0}, {1, 1, 1}, 0);
    Testing::appendBox(b.meshes[1], {2, 0, 0}, {3, 1, 1}, 1);
    b.sorted.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 5}, {1, 0, 5}, {0, 1, 5}};
    b.sorted.indices = {0, 1, 2, 3, 4, 5};
    b.sorted.attributeIds = {2, 2};
    // The root plane z = 2 parts triangle 1 at z = 5 (front child, node 1) from triangle 0 at z =
    // 0 (back child, node 2). Together the lists name each triangle once.
    b.sortNodes = {{1, 2, 0, 0, 1, -2, {}, {}}, {-1, -1, 0, 0, 0, 1, {1}, {}}, {-1, -1, 0, 0, 0, 1, {0}, {}}};
    b.solidNodes = Testing::boxSolidTree({0, 0, 0}, {1, 1, 1});
    b.attributes = {{0, 0, 0}, {1, 1, 0}, {0, 2, -2}};
    b.lightmaps = {{2, 2, {1, 2, 3, 4}}};
    return b;
}

// The baseline for the cases below: if the unspoiled block were refused, their refusals would
// prove nothing about the defect each one adds.
TEST(MalformedBlocks, TheFullBlockReads)
{
    const auto bytes = fullBlock().build();
    const CModelGroupBlock block = readModelGroupBlock(bytes.data(), bytes.size());
    EXPECT_EQ(block.meshes.size(), 2u);
    EXPECT_EQ(block.sortNodes.size(), 3u);
    // Six planes, six empty leaves and one solid leaf.
    EXPECT_EQ(block.solidNodes.size(), 13u);
    EXPECT_EQ(block.attributes.size(), 3u);
    EXPECT_EQ(block.lightmaps.size(), 1u);
}

TEST(MalformedBlocks, EveryTruncationIsRefused)
{
    const auto bytes = fullBlock().build();
    // The last lightmap pixel ends the block, so even a cut of one byte falls inside data that a
    // count has promised.
    for (size_t size = 0; size < bytes.size(); ++size) {
        // A copy of exactly `size` bytes, so that the sanitizer sees any read past it.
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + ptrdiff_t(size));
        EXPECT_THROW(readModelGroupBlock(cut.data(), cut.size()), CModelGroupFormatError) << "size " << size;
    }
}

// One defect, applied to the description before it is serialised. Editing a vector changes its
// written count as well, while an override makes the count disagree with the data.
struct MalformedCase {
    const char* name;
    std::function<void(TestBlock&)> spoil;
};

class MalformedBlock : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedBlock, IsRefused)
{
    TestBlock b = fullBlock();
    GetParam().spoil(b);
    const auto bytes = b.build();
    EXPECT_THROW(readModelGroupBlock(bytes.data(), bytes.size()), CModelGroupFormatError);
}

// Several values lie just one past the end: mesh index 8 with 8 box corners, sorted index 6 with 6
// vertices, sort child 3 with 3 nodes, solid child 13 with 13 nodes. The tree cases tell apart a
// child that leads back to an ancestor and one that two parents share. A lightmap of 0x10000 by
// 0x10000 has 2^32 pixels, a product that becomes 0 in 32 bits and would then seem to fit.
INSTANTIATE_TEST_SUITE_P(
    Corpus, MalformedBlock,
    ::testing::Values(
        MalformedCase{"MeshIndexPastItsVertices", [](TestBlock& b) { b.meshes[1].indices[5] = 8; }},
        MalformedCase{"VertexCountTooLarge", [](TestBlock& b) { b.meshes[0].vertexCountOverride = 0x7FFFFFFF; }},
        MalformedCase{"VertexCountAboveSixteenBits", [](TestBlock& b) { b.meshes[0].vertexCountOverride = 65537; }},
        MalformedCase{"TriangleCountTooLarge", [](TestBlock& b) { b.meshes[1].triangleCountOverride = 0xFFFFFFFF; }},
        MalformedCase{"MeshBlockCountTooLarge", [](TestBlock& b) { b.meshCountOverride = 1000000; }},
        MalformedCase{"FormatWithoutPosition", [](TestBlock& b) { b.meshes[0].fvf = 0x040; }},
        MalformedCase{"SortedIndexPastItsVertices", [](TestBlock& b) { b.sorted.indices[0] = 6; }},
        MalformedCase{"SortChildNamesNoNode", [](TestBlock& b) { b.sortNodes[0].back = 3; }},
        MalformedCase{"SortChildNegative", [](TestBlock& b) { b.sortNodes[0].back = -2; }},
        MalformedCase{"SortTreeCyclesToTheRoot", [](TestBlock& b) { b.sortNodes[1].front = 0; }},
        MalformedCase{"SortNodeReachedTwice", [](TestBlock& b) { b.sortNodes[1].front = 2; }},
        MalformedCase{"SortNodeItsOwnChild", [](TestBlock& b) { b.sortNodes[2].back = 2; }},
        MalformedCase{"SortListNamesNoTriangle", [](TestBlock& b) { b.sortNodes[1].listA = {2}; }},
        MalformedCase{"SortListsLongerThanTheBlock",
                      [](TestBlock& b) {
                          // Nodes 1 and 2 already list both triangles, so this makes four entries
                          // for a block of two, though each entry by itself is in range.
                          b.sortNodes[0].listA = {0, 1};
                      }},
        MalformedCase{"SortedBlockLargerThanTheIndexBuffer",
                      [](TestBlock& b) {
                          b.sorted.indices.clear();
                          b.sorted.attributeIds.clear();
                          // 10923 triangles take 32769 indices, one more than 32768. They reuse
                          // vertices 0, 1 and 2, and the tree's lists still name existing
                          // triangles, so the size is the only thing wrong.
                          for (int t = 0; t < 10923; ++t) {
                              b.sorted.indices.insert(b.sorted.indices.end(), {0, 1, 2});
                              b.sorted.attributeIds.push_back(0);
                          }
                      }},
        MalformedCase{"SolidChildNamesNoNode", [](TestBlock& b) { b.solidNodes[4].front = 13; }},
        MalformedCase{"SolidTreeCycles", [](TestBlock& b) { b.solidNodes[12].front = 10; }},
        MalformedCase{"SolidLeafSharedByTwoNodes", [](TestBlock& b) { b.solidNodes[2].front = 1; }},
        MalformedCase{"SolidTreeTooDeep",
                      [](TestBlock& b) {
                          // Each node's front child is the next node, which gives a chain one node
                          // longer than kMaxSolidTreeDepth with no cycle or shared node in it. The
                          // loop stops before the last node, where i + 1 would name no node.
                          b.solidNodes.resize(kMaxSolidTreeDepth + 1);
                          for (size_t i = 0; i + 1 < b.solidNodes.size(); ++i)
                              b.solidNodes[i] = {int32_t(i + 1), -1, 1, 0, 0, 0, 0};
                      }},
        MalformedCase{"LightmapLargerThanTheBlock", [](TestBlock& b) { b.lightmaps[0].width = 0x10000; }},
        MalformedCase{"LightmapSizeOverflowsThirtyTwoBits",
                      [](TestBlock& b) { b.lightmaps[0].width = b.lightmaps[0].height = 0x10000; }},
        MalformedCase{"SortNodeCountTooLarge", [](TestBlock& b) { b.sortNodeCountOverride = 0x10000000; }},
        MalformedCase{"SolidNodeCountTooLarge", [](TestBlock& b) { b.solidNodeCountOverride = 0xFFFFFFFF; }},
        MalformedCase{"AttributeCountTooLarge", [](TestBlock& b) { b.attributeCountOverride = 0x40000000; }},
        MalformedCase{"LightmapCountTooLarge", [](TestBlock& b) { b.lightmapCountOverride = 7; }}),
    Tk3D::Testing::CaseName());

} // namespace
} // namespace Tk3D
