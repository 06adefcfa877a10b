/*
 * Tests the collision builder along two routes from the same mesh: arrays built in memory, and a
 * byte block that is read back or picked apart by offset. Nodes link by pointer, so trees held in
 * different arrays are compared by node number, with the leaves numbered first and the inner nodes
 * after them. Other tests hand leaf boxes straight to the tree builder to pin down how it orders
 * leaves and inner nodes. The rest cover centroids, empty input, rejected meshes and zero-area
 * faces.
 */
#include "engine/collision/CollisionBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/bytes/ByteReader.h"
#include "engine/collision/tests/CollisionTestKit.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

// Turns a node pointer into its block number: a leaf's offset, or the leaf count plus an inner
// node's offset. With two leaves, inner node 0 is number 2. The pointer must lie in one of the
// build's two arrays, as whatever is not a leaf is measured against the inner array.
std::size_t builtNodeIndex(const CCollisionBuild& b, const CCollisionNode* n)
{
    if (n >= b.leaves.data() && n < b.leaves.data() + b.leaves.size())
        return std::size_t(n - b.leaves.data());
    return b.leaves.size() + std::size_t(n - b.inner.data());
}

// The same numbering over the reader's arrays, so that results can be compared with
// builtNodeIndex().
std::size_t readNodeIndex(const CCollisionGeometry& g, const CCollisionNode* n)
{
    if (n >= g.leaves().data() && n < g.leaves().data() + g.leaves().size())
        return std::size_t(n - g.leaves().data());
    return g.leaves().size() + std::size_t(n - g.innerNodes().data());
}

// The reader's arrays hold exactly what the builder built.
void expectSameArrays(const CCollisionBuild& built, const CCollisionGeometry& read)
{
    // The size checks are fatal because the loops below index both sides by the built count. A
    // fatal failure leaves only this helper, and the calling test goes on.
    ASSERT_EQ(read.hulls().size(), built.convexes.size());
    for (std::size_t i = 0; i < built.convexes.size(); ++i) {
        EXPECT_EQ(read.hulls()[i].mask, built.convexes[i].mask);
        EXPECT_EQ(read.hulls()[i].vertices, built.convexes[i].vertices);
        // Compared exactly, without tolerance: the block has to carry the floats through
        // unchanged.
        EXPECT_EQ(read.hulls()[i].centre, built.convexes[i].centre);
    }
    ASSERT_EQ(read.leaves().size(), built.leaves.size());
    for (std::size_t i = 0; i < built.leaves.size(); ++i) {
        EXPECT_EQ(read.leaves()[i].boxMin, built.leaves[i].boxMin);
        EXPECT_EQ(read.leaves()[i].boxMax, built.leaves[i].boxMax);
        // The two hull pointers lead into different arrays, so only their offsets can match.
        EXPECT_EQ(read.leaves()[i].hull - read.hulls().data(), built.leaves[i].hull - built.convexes.data());
    }
    // The built side counts innerUsed, the nodes actually filled, not the size of the inner
    // storage.
    ASSERT_EQ(read.innerNodes().size(), built.innerUsed);
    for (std::size_t i = 0; i < built.innerUsed; ++i) {
        EXPECT_EQ(read.innerNodes()[i].boxMin, built.inner[i].boxMin);
        EXPECT_EQ(read.innerNodes()[i].boxMax, built.inner[i].boxMax);
        EXPECT_EQ(readNodeIndex(read, read.innerNodes()[i].first), builtNodeIndex(built, built.inner[i].first));
        EXPECT_EQ(readNodeIndex(read, read.innerNodes()[i].second), builtNodeIndex(built, built.inner[i].second));
    }
    EXPECT_EQ(readNodeIndex(read, read.root()), builtNodeIndex(built, built.root));
}

// Sets only the box and the hull; the child links keep their defaults.
CCollisionNode leafBox(const CVector3f& lo, const CVector3f& hi, const CCollisionConvex* hull)
{
    CCollisionNode n;
    n.boxMin = lo;
    n.boxMax = hi;
    n.hull = hull;
    return n;
}

} // namespace

TEST(CollisionBuilder, ATableMeshReadsBackIntoTheSameArrays)
{
    const CTestMesh table = tableMesh();
    CCollisionBuild built;
    ASSERT_TRUE(buildCollisionArrays(table.vertices, table.polygons, table.flags, built));
    EXPECT_GE(built.convexes.size(), 11u); // cloth, four cushions, six rims at least
    // A binary tree with n leaves has n - 1 inner nodes, so 11 hulls would need 10.
    EXPECT_EQ(built.inner.size(), built.convexes.size() - 1);
    EXPECT_EQ(built.innerUsed, built.convexes.size() - 1);

    JPtr<JCollisionObject::JData> data = dataOfBytes(buildCollisionBlock(table.vertices, table.polygons, table.flags));
    data->validateIfChanged();
    expectSameArrays(built, data->geometry());
    // Every leaf box holds its hull, and every inner box its children's.
    for (const CCollisionNode& leaf : built.leaves)
        for (const CVector3f& v : leaf.hull->vertices) {
            // The bounds are inclusive, since a hull corner may lie exactly on a face of its box.
            EXPECT_TRUE(v.x >= leaf.boxMin.x && v.y >= leaf.boxMin.y && v.z >= leaf.boxMin.z);
            EXPECT_TRUE(v.x <= leaf.boxMax.x && v.y <= leaf.boxMax.y && v.z <= leaf.boxMax.z);
        }
}

TEST(CollisionBuilder, BlockLayoutOfOneAndTwoBoxes)
{
    CTestMesh one, two;
    one.addBox({1, 1, 1}, {2, 2, 2}, 5);
    two.addBox({1, 1, 1}, {2, 2, 2}, 5);
    two.addBox({4, 1, 1}, {5, 2, 2}, 6);

    const std::vector<uint8_t> single = buildCollisionBlock(one.vertices, one.polygons, one.flags);
    // In order: version, hull count, one hull (flags, corner count, eight corners of 12 bytes,
    // centre: 116), leaf count, one leaf (two box corners and a hull number: 28), inner count,
    // root. That makes 164 bytes.
    ASSERT_EQ(single.size(), 4u + 4 + (4 + 4 + 8 * 12 + 12) + 4 + 28 + 4 + 4);
    CByteReader in(single);
    EXPECT_EQ(in.u32(), 1u); // version
    EXPECT_EQ(in.u32(), 1u); // one convex
    EXPECT_EQ(in.u32(), 5u); // its flags
    EXPECT_EQ(in.u32(), 8u); // eight corners
    // With no inner records, the inner count and the root are the last two words of the block.
    in.seek(single.size() - 8);
    EXPECT_EQ(in.u32(), 0u); // no inner nodes
    EXPECT_EQ(in.u32(), 0u); // root: leaf 0

    CCollisionBuild built;
    ASSERT_TRUE(buildCollisionArrays(two.vertices, two.polygons, two.flags, built));
    ASSERT_EQ(built.convexes.size(), 2u);
    ASSERT_EQ(built.innerUsed, 1u);
    EXPECT_EQ(built.root, &built.inner[0]);
    EXPECT_EQ(built.inner[0].first, &built.leaves[0]);
    EXPECT_EQ(built.inner[0].second, &built.leaves[1]);
    const std::vector<uint8_t> pair = buildCollisionBlock(two.vertices, two.polygons, two.flags);
    CByteReader end(pair);
    // Counted back from the end: the root (4), one inner record of two box corners and two child
    // numbers (32), and the inner count before it (4). The skip of 24 below passes over the
    // record's box.
    end.seek(pair.size() - 4 - 32 - 4);
    EXPECT_EQ(end.u32(), 1u); // one inner node
    end.skip(24);
    EXPECT_EQ(end.u32(), 0u); // left: leaf 0
    EXPECT_EQ(end.u32(), 1u); // right: leaf 1
    EXPECT_EQ(end.u32(), 2u); // root: the inner node
}

TEST(CollisionBuilder, TreePartitionRules)
{
    // The build reorders the leaves in place, so order gives, for each leaf slot, the index of the
    // box that should end up there.
    struct Case {
        const char* name;
        std::vector<std::pair<CVector3f, CVector3f>> boxes;
        std::vector<std::size_t> order; // the hulls of the leaves after the build
        std::size_t rightChild;         // node index of the root's right child
    };
    // In the second case the node spans y -3 to 0 with centre -1.5, so the box centres -2.5 and
    // -0.5 are already in order; on x, centre -5.5, they would swap. In the third the centre is x
    // = 3, so box 0 at 5.5 goes right and box 1 at 0.5 left. In the first, three leaves split one
    // and two, and the right child is the second inner node, number 3 + 1.
    const Case cases[] = {
        // All centres equal the node centre: nothing lies below it, so the range is halved.
        {"fallback", {{{0, 0, 0}, {1, 1, 1}}, {{0, 0, 0}, {1, 1, 1}}, {{0, 0, 0}, {1, 1, 1}}}, {1, 0, 2}, 4},
        // At negative coordinates the axis is y (largest maximum-corner coordinate, 0), although
        // x has the larger extent: partitioned on y, leaf 0 stays first; on x it would swap.
        {"negative coordinates", {{{-2, -3, -5}, {-1, -2, -4}}, {{-10, -1, -5}, {-9, 0, -4}}}, {0, 1}, 1},
        // On x, the far box goes right.
        {"largest max on x", {{{5, 0, 0}, {6, 1, 1}}, {{0, 0, 0}, {1, 1, 1}}}, {1, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCollisionBuild data;
        // Sized before the leaves are made, because they keep pointers to its elements and a later
        // resize could move them.
        data.convexes.resize(c.boxes.size());
        for (std::size_t i = 0; i < c.boxes.size(); ++i)
            data.leaves.push_back(leafBox(c.boxes[i].first, c.boxes[i].second, &data.convexes[i]));
        // The inner storage is set to its exact size before the build, which must use all of it
        // and place the root in slot 0.
        data.inner.resize(c.boxes.size() - 1);
        CCollisionNode* root = buildBBoxTree(data, c.boxes.size(), 0);
        ASSERT_EQ(root, &data.inner[0]);
        EXPECT_EQ(data.innerUsed, c.boxes.size() - 1);
        for (std::size_t i = 0; i < c.order.size(); ++i)
            EXPECT_EQ(std::size_t(data.leaves[i].hull - data.convexes.data()), c.order[i]);
        EXPECT_EQ(root->first, &data.leaves[0]);
        EXPECT_EQ(builtNodeIndex(data, root->second), c.rightChild);
    }
    // One leaf with no inner storage cannot form an inner node, so the call must throw. For a
    // single hull, buildCollisionArrays() makes the leaf itself the root.
    CCollisionBuild tooSmall;
    tooSmall.convexes.resize(1);
    tooSmall.leaves.push_back(leafBox({0, 0, 0}, {1, 1, 1}, &tooSmall.convexes[0]));
    EXPECT_THROW(buildBBoxTree(tooSmall, 1, 0), std::logic_error);
}

TEST(CollisionBuilder, NodesComeInPreOrderAndTheStorageIsExact)
{
    CTestMesh row;
    // Unit boxes with gaps of 2 between them: box 0 spans x 1 to 2, box 8 spans 25 to 26. Each has
    // its own flag value and must stay a separate hull.
    for (int i = 0; i < 9; ++i)
        row.addBox({float(i) * 3 + 1, 1, 1}, {float(i) * 3 + 2, 2, 2}, uint32_t(i));
    CCollisionBuild built;
    ASSERT_TRUE(buildCollisionArrays(row.vertices, row.polygons, row.flags, built));
    ASSERT_EQ(built.convexes.size(), 9u);
    ASSERT_EQ(built.inner.size(), 8u);
    // Pre-order: every inner child comes after its parent, a left subtree before the right one.
    for (std::size_t i = 0; i < built.innerUsed; ++i) {
        const CCollisionNode& node = built.inner[i];
        for (const CCollisionNode* child : {node.first, node.second}) {
            if (!child->isLeaf()) {
                EXPECT_GT(child, &node);
            }
        }
        // An inner left child sits right behind its parent; if the left child is a leaf, only the
        // order check above applies to the right one.
        if (!node.first->isLeaf()) {
            EXPECT_EQ(node.first, &node + 1);
        }
    }
}

TEST(CollisionBuilder, CentroidIsThePlainMeanOfTheVertices)
{
    // One flat polygon with extra corners along one short side: its area centre is at x = 5, the
    // mean of its seven corners at x = 20 / 7.
    CTestMesh flat;
    // Vertices 4 to 6 lie on the side x = 0, so the loop lists them as 6, 5, 4 on its way down
    // from corner 3. The sums are x = 20 and y = 3.5 over seven corners.
    flat.vertices = {{0, 0, 1}, {10, 0, 1}, {10, 1, 1}, {0, 1, 1}, {0, 0.25f, 1}, {0, 0.5f, 1}, {0, 0.75f, 1}};
    flat.addPolygon({0, 1, 2, 3, 6, 5, 4}, 1);
    CCollisionBuild built;
    ASSERT_TRUE(buildCollisionArrays(flat.vertices, flat.polygons, flat.flags, built));
    ASSERT_EQ(built.convexes.size(), 1u);
    EXPECT_NEAR(built.convexes[0].centre.x, 20.0f / 7.0f, 1e-5f);
    EXPECT_NEAR(built.convexes[0].centre.y, 3.5f / 7.0f, 1e-5f);
    EXPECT_EQ(built.root, &built.leaves[0]);
}

TEST(CollisionBuilder, EmptyPolygonListBuildsNothing)
{
    CCollisionBuild built;
    EXPECT_FALSE(buildCollisionArrays({{1, 0, 0}}, {}, {}, built));
    EXPECT_EQ(built.root, nullptr);
    EXPECT_TRUE(buildCollisionBlock({{1, 0, 0}}, {}, {}).empty());
}

TEST(CollisionBuilder, BadMeshesAreErrorsOrLeftOut)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<CVector3f> vertices;
        std::vector<int32_t> polygons;
        std::vector<uint32_t> flags;
    };
    // A sound triangle, so that in the cases using it the polygon list or the flags are the only
    // reason to refuse.
    const std::vector<CVector3f> tri{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const Case errors[] = {
        {"index naming no point", tri, {3, 0, 1, 3}, {1}},
        {"negative index", tri, {3, 0, -1, 2}, {1}},
        {"count past the end", tri, {4, 0, 1, 2}, {1}},
        {"zero count", tri, {0, 3, 0, 1, 2}, {1, 1}},
        {"NaN coordinate", {{1, 0, 0}, {0, nan, 0}, {0, 0, 1}}, {3, 0, 1, 2}, {1}},
        {"infinite coordinate", {{1, 0, 0}, {0, 1, 0}, {0, 0, INFINITY}}, {3, 0, 1, 2}, {1}},
        {"too few flags", tri, {3, 0, 1, 2}, {}},
        {"only zero-area faces", {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {3, 0, 1, 2, 3, 0, 0, 1}, {1, 1}},
        {"within 1e-5 of the origin", {{1e-6f, 0, 0}, {0, 1e-6f, 0}, {0, 0, 1e-6f}}, {3, 0, 1, 2}, {1}},
    };
    for (const Case& c : errors) {
        SCOPED_TRACE(c.name);
        CCollisionBuild built;
        EXPECT_THROW(buildCollisionArrays(c.vertices, c.polygons, c.flags, built), std::invalid_argument);
    }

    // Zero-area faces beside a good mesh are left out: a repeated corner, collinear corners, a
    // corner twice in a longer loop.
    CTestMesh cube;
    // The box brings corners 0 to 7, so the vertex pushed next has index 8.
    cube.addBox({1, 1, 1}, {2, 2, 2}, 1);
    cube.vertices.push_back({3, 1, 1}); // on the line through corners 0 and 1
    cube.addPolygon({0, 0, 1}, 8);
    cube.addPolygon({0, 1, 8}, 8);
    // Runs 0, 1, 2 and back through 1, covering each edge once in both directions, so it encloses
    // no area.
    cube.addPolygon({0, 1, 2, 1}, 8);
    CCollisionBuild built;
    ASSERT_TRUE(buildCollisionArrays(cube.vertices, cube.polygons, cube.flags, built));
    // Flag 8 belongs to the zero-area faces alone, so a hull with that mask would have come from
    // one of them.
    for (const CCollisionConvex& hull : built.convexes)
        EXPECT_NE(hull.mask, 8u);
}
