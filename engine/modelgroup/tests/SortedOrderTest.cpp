/*
 * Checks the back-to-front order in which sorted triangles are emitted for an eye position, and
 * the grouping of the result into runs. Blocks are built with small sort trees, read back and
 * walked by emit(), which returns the indices and attribute ids actually written. The ids 7 and 8
 * stand for triangles 0 and 1, so the id list alone shows the order.
 */
#include "engine/modelgroup/SortedOrder.h"

#include <gtest/gtest.h>

#include "engine/modelgroup/tests/BlockBuilder.h"

namespace Tk3D {
namespace {

using Testing::TestBlock;

// Two sorted triangles, number 0 at z = 0 and number 1 at z = 10, split by the plane z = 5. The
// child nodes' planes put every eye in front of them, so each emits its list A.
TestBlock twoPaneBlock(uint32_t version = 12)
{
    TestBlock b;
    b.version = version;
    b.sorted.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 10}, {1, 0, 10}, {0, 1, 10}};
    b.sorted.indices = {0, 1, 2, 3, 4, 5};
    b.sorted.attributeIds = {7, 8};
    // The root's first child lies on its front side, z > 5, and holds triangle 1. The children
    // have a zero normal and d = 1, so their plane value is 1 for any eye.
    b.sortNodes = {{1, 2, 0, 0, 1, -5, {}, {}}, {-1, -1, 0, 0, 0, 1, {1}, {}}, {-1, -1, 0, 0, 0, 1, {0}, {}}};
    return b;
}

struct Emitted {
    std::vector<uint16_t> indices;
    std::vector<uint32_t> ids;
};

Emitted emit(const std::vector<uint8_t>& bytes, const CVector3f& eye)
{
    const CModelGroupBlock block = readModelGroupBlock(bytes.data(), bytes.size());
    Emitted e;
    // Room for every triangle, cut down afterwards to the number emitted, which can be smaller
    // when an eye lies on a plane.
    e.indices.resize(3 * block.sorted.triangleCount);
    e.ids.resize(block.sorted.triangleCount);
    const uint32_t n = emitSortedTriangles(block, eye, e.indices.data(), e.ids.data());
    e.indices.resize(3 * n);
    e.ids.resize(n);
    return e;
}

TEST(SortedOrder, FarthestTrianglesComeFirstForEitherEye)
{
    const auto bytes = twoPaneBlock().build();
    // The root's plane value is -10 - 5 = -15, so the eye is behind and the front child, being
    // farther, comes first. At z = 20 it is 15 and the order turns round.
    const Emitted below = emit(bytes, {0, 0, -10});
    EXPECT_EQ(below.ids, (std::vector<uint32_t>{8, 7}));
    EXPECT_EQ(below.indices, (std::vector<uint16_t>{3, 4, 5, 0, 1, 2}));
    const Emitted above = emit(bytes, {0, 0, 20});
    EXPECT_EQ(above.ids, (std::vector<uint32_t>{7, 8}));
}

TEST(SortedOrder, EyeOnThePlaneEmitsListBNeverA)
{
    TestBlock b = twoPaneBlock();
    b.sortNodes = {{-1, -1, 0, 0, 1, -5, {0}, {1}}};
    EXPECT_EQ(emit(b.build(), {0, 0, 5}).ids, (std::vector<uint32_t>{8}));
    EXPECT_EQ(emit(b.build(), {0, 0, 6}).ids, (std::vector<uint32_t>{7}));

    b.version = 8; // no list B: nothing on the plane
    EXPECT_TRUE(emit(b.build(), {0, 0, 5}).ids.empty());
    EXPECT_EQ(emit(b.build(), {0, 0, 6}).ids, (std::vector<uint32_t>{7}));
}

TEST(SortedOrder, RunsGroupConsecutiveEqualIds)
{
    const uint32_t ids[] = {3, 3, 1, 3, 3, 3};
    // Id 3 gives two runs, because joining them across the 1 would change the drawing order.
    const auto runs = sortedRuns(ids, 6);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].attributeId, 3u);
    EXPECT_EQ(runs[0].count, 2u);
    EXPECT_EQ(runs[1].first, 2u);
    EXPECT_EQ(runs[2].first, 3u);
    EXPECT_EQ(runs[2].count, 3u);
    EXPECT_TRUE(sortedRuns(ids, 0).empty());
}

} // namespace
} // namespace Tk3D
