/*
 * Checks point and segment queries on solid trees. Most cases use the unit box, which goes through
 * the block writer and reader first, so they also depend on the nodes surviving that trip. One
 * small tree is laid out by hand to reach a node without a back child.
 */
#include "engine/modelgroup/SolidTree.h"

#include <gtest/gtest.h>

#include "tests/support/CaseName.h"

#include "engine/modelgroup/tests/BlockBuilder.h"

namespace Tk3D {
namespace {

// The byte buffer dies with this call, so the returned tree must hold its own nodes.
CSolidTree unitBoxTree()
{
    Testing::TestBlock b;
    b.solidNodes = Testing::boxSolidTree({0, 0, 0}, {1, 1, 1});
    const auto bytes = b.build();
    return readModelGroupBlock(bytes.data(), bytes.size()).solidNodes;
}

TEST(SolidTree, PointsInsideAreSolid)
{
    const CSolidTree tree = unitBoxTree();
    EXPECT_EQ(solidValueAt(tree, {0.5f, 0.5f, 0.5f}), 1u);
    EXPECT_EQ(solidValueAt(tree, {1.5f, 0.5f, 0.5f}), 0u);
    EXPECT_EQ(solidValueAt(tree, {0.5f, -0.5f, 0.5f}), 0u);
    EXPECT_EQ(solidValueAt(CSolidTree{}, {0, 0, 0}), 0u);
}

TEST(SolidTree, MissingBackChildAnswersTheNodesOwnValue)
{
    CSolidTree tree(2);
    // The plane is x = 0: a point at x = 1 goes on to child 1 and gets 9, while one at x = -1
    // finds no child and gets this node's 5.
    tree[0] = {1, kNoChild, 1, 0, 0, 0, 5};
    tree[1].leaf = 9;
    EXPECT_EQ(solidValueAt(tree, {1, 0, 0}), 9u);
    EXPECT_EQ(solidValueAt(tree, {-1, 0, 0}), 5u);
}

struct SegmentCase {
    const char* name;
    CVector3f p0, p1;
    uint32_t value;
    bool hit;
    CVector3f hitPoint;
};

class SolidSegment : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(SolidSegment, ReportsTheFirstChange)
{
    const SegmentCase& c = GetParam();
    // Starts as the opposite of the expected answer, so a call that leaves it unwritten fails.
    bool hit = !c.hit;
    CVector3f at{-9, -9, -9};
    EXPECT_EQ(intersectSolidSegment(unitBoxTree(), c.p0, c.p1, &hit, &at), c.value);
    EXPECT_EQ(hit, c.hit);
    if (c.hit) {
        EXPECT_NEAR(at.x, c.hitPoint.x, 1e-5f);
        EXPECT_NEAR(at.y, c.hitPoint.y, 1e-5f);
        EXPECT_NEAR(at.z, c.hitPoint.z, 1e-5f);
    }
}

// The segment starting inside reports its own start, not the face at y = 1. The too-short one
// crosses z = 0 over about 3e-7, yet counts as no change.
INSTANTIATE_TEST_SUITE_P(
    Segments, SolidSegment,
    ::testing::Values(
        SegmentCase{"EntersASolid", {-1, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, 1, true, {0, 0.5f, 0.5f}},
        SegmentCase{"LeavesASolidFromItsStart", {0.5f, 0.5f, 0.5f}, {0.5f, 3, 0.5f}, 0, true, {0.5f, 0.5f, 0.5f}},
        SegmentCase{"StaysOutside", {-1, 2, 0}, {2, 2, 0}, 0, false, {}},
        SegmentCase{"StaysInside", {0.2f, 0.2f, 0.2f}, {0.8f, 0.8f, 0.8f}, 1, false, {}},
        SegmentCase{"TooShort", {0.5f, 0.5f, -0.0000001f}, {0.5f, 0.5f, 0.0000002f}, 0, false, {}}),
    Tk3D::Testing::CaseName());

} // namespace
} // namespace Tk3D
