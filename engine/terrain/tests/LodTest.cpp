/*
 * Checks the terrain's level of detail from the bottom up: the triangle list of one patch, the
 * tree of triangles that is split around the camera, the patch geometry cut by surface, and the
 * cache that keeps built patches. The tree tests build eight roots from a pool, split them, then
 * walk every node from the roots to check the links between leaves. The fixture installs its
 * sample tables globally, because height queries and patch building read them from there; they
 * must be current before any of that runs. Debug output is also global, so the test that hooks it
 * unhooks it again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Random.h"
#include "engine/terrain/Bintree.h"
#include "engine/terrain/PatchIndexList.h"
#include "engine/terrain/TerrainDebug.h"
#include "engine/terrain/TerrainLod.h"
#include "engine/terrain/tests/TestTerrain.h"

using namespace Tk3D;
using namespace Tk3D::Terrain;
using Tk3D::Terrain::Testing::CMemoryTerrain;

namespace {

TEST(PatchIndexList, HoldsEveryPointInRightAngleFirstTriangles)
{
    const std::vector<int32_t> list = buildPatchIndexList();
    ASSERT_EQ(list.size(), 768u);
    // The set is sorted and free of duplicates, so 153 entries with the smallest 0 and the largest
    // 152 prove that each point number is used.
    std::set<int32_t> used(list.begin(), list.end());
    EXPECT_EQ(used.size(), 153u);
    EXPECT_EQ(*used.begin(), 0);
    EXPECT_EQ(*used.rbegin(), 152);
    // Pins the first triangle: from its right angle at (3, 6) the sides go (0, 1) and (1, 0).
    EXPECT_EQ(list[0], patchPointNumber(3, 6));
    EXPECT_EQ(list[1], patchPointNumber(3, 7));
    EXPECT_EQ(list[2], patchPointNumber(4, 6));
    // Grid coordinates of each point number.
    std::vector<std::pair<int, int>> xy;
    // Row y holds 17 − y points, so row 0 takes the numbers 0..16, point 17 is (0, 1), and the
    // total is 17 · 18 / 2 = 153.
    for (int y = 0; y <= 16; ++y)
        for (int x = 0; x <= 16 - y; ++x)
            xy.push_back({x, y});
    for (size_t t = 0; t < list.size(); t += 3) {
        auto [ax, ay] = xy[size_t(list[t])];
        auto [bx, by] = xy[size_t(list[t + 1])];
        auto [cx, cy] = xy[size_t(list[t + 2])];
        // The dot product of the two sides leaving the first corner is zero only if the right
        // angle is there.
        EXPECT_EQ((bx - ax) * (cx - ax) + (by - ay) * (cy - ay), 0) << "triangle " << t / 3;
    }
}

// Every node reachable from the roots, with its level.
void collect(CBintreeNode* node, std::vector<CBintreeNode*>& out)
{
    out.push_back(node);
    // Split nodes are in the result as well, parents before children; callers that want leaves
    // filter with isSplit().
    if (node->isSplit()) {
        collect(node->leftChild, out);
        collect(node->rightChild, out);
    }
}

bool linksTo(const CBintreeNode* from, const CBintreeNode* to)
{
    return from->base == to || from->left == to || from->right == to;
}

// Leaves keep reciprocal links, and leaves across a hypotenuse differ by at most one level.
void expectConsistent(const CRootGrid& grid)
{
    std::vector<CBintreeNode*> nodes;
    for (CBintreeNode* root : grid.roots)
        collect(root, nodes);
    for (CBintreeNode* n : nodes) {
        if (n->isSplit())
            continue;
        for (CBintreeNode* neighbour : {n->base, n->left, n->right}) {
            if (!neighbour)
                continue;
            // When a triangle splits, its neighbours must be relinked to the new children; a leaf
            // still pointing at the parent fails here. A failed ASSERT leaves only this helper,
            // and the calling test goes on.
            ASSERT_FALSE(neighbour->isSplit()) << "a leaf links to a split triangle";
            ASSERT_TRUE(linksTo(neighbour, n)) << "links are not reciprocal";
        }
        // A base neighbour that is not reciprocal means a level gap above one.
        if (n->base) {
            // If the neighbour's base is n, both have the same level. If n is its left or right
            // neighbour, n's hypotenuse lies along one of its shorter sides, so it is one level
            // coarser.
            EXPECT_TRUE(n->base->base == n || n->base->left == n || n->base->right == n);
        }
    }
}

// Fixture with a height ramp and two surfaces that meet at column 256, which is x = 65536 at 256
// units per sample. Type 1 is entry 0 of `types` and type 2 entry 1, and patches name their
// surfaces by these entry numbers.
class Bintree : public testing::Test {
protected:
    void SetUp() override
    {
        terrain = CMemoryTerrain::paged(
            {0, 0, 512, 512}, [](int c, int r) { return uint16_t(c * 20 + r * 10); },
            [](int c, int) { return uint8_t(c < 256 ? 1 : 2); });
        terrain.types = {{1, false, 0xFF336633}, {2, false, 0xFF996633}};
        terrain.makeCurrent();
    }
    void TearDown() override { clearCurrentTables(); }
    CMemoryTerrain terrain;
};

TEST_F(Bintree, RootsShareOneDiagonalAndLinkByTheTable)
{
    CBintreePool pool;
    CRootGrid grid;
    const CRootCell cell = rootCellFor({1000, 0, 1000}, 5000);
    // 5000 is rounded up to a power of two: 2^12 = 4096 is too small, 2^13 = 8192 fits. The root
    // level below is twice the exponent, 26.
    EXPECT_EQ(cell.e, 13);
    EXPECT_EQ(cell.cx, -1); // floor(1000 / 8192 - 0.5)
    buildRoots(pool, cell, grid);
    EXPECT_EQ(grid.level, 26);
    EXPECT_EQ(pool.used(), 8u);
    expectConsistent(grid);
    EXPECT_EQ(grid.roots[6]->left, grid.roots[5]);
    EXPECT_EQ(grid.roots[6]->right, grid.roots[3]);
    // Far planes below 256 still give cells of 256 units.
    EXPECT_EQ(rootCellFor({0, 0, 0}, 10).e, 8);
}

TEST_F(Bintree, PreSplitStopsAtWideAnglesAndLevelTwentyFour)
{
    CBintreePool pool;
    CRootGrid grid;
    // Camera far above a small grid: every corner seen under a small angle (cosines near 1).
    const CRootCell small = rootCellFor({256, 0, 256}, 300);
    buildRoots(pool, small, grid);
    preSplitRoots(pool, grid, {256, 1e6f, 256});
    EXPECT_EQ(pool.used(), 8u);
    // Level 24 and below are never split, however close the camera.
    buildRoots(pool, rootCellFor({2048, 0, 2048}, 4096), grid); // level 24
    // 4096 is exactly 2^12, so the exponent is 12 and the roots sit right on the limit of level
    // 24. A pool count of 8 means only the roots exist.
    preSplitRoots(pool, grid, {2048, 1, 2048});
    EXPECT_EQ(pool.used(), 8u);
    // A large grid seen from close by splits, down to level 25 at most.
    buildRoots(pool, rootCellFor({40000, 0, 40000}, 60000), grid); // level 32
    preSplitRoots(pool, grid, {40000, 10, 40000});
    EXPECT_GT(pool.used(), 8u);
    expectConsistent(grid);
}

TEST_F(Bintree, RandomForcedSplitsKeepNeighboursReciprocal)
{
    // A fixed seed makes a failure repeatable. Seeding once, outside the loop, lets the six trials
    // continue one random sequence and so split in different orders.
    seedRandom(51);
    for (int trial = 0; trial < 6; ++trial) {
        CBintreePool pool(4096);
        CRootGrid grid;
        buildRoots(pool, rootCellFor({0, 0, 0}, 1 << 15), grid);
        std::vector<CBintreeNode*> leaves(grid.roots.begin(), grid.roots.end());
        for (int step = 0; step < 200; ++step) {
            // One call can split further triangles, because a coarser neighbour across the
            // hypotenuse must be split first to keep the level gap at one.
            forceSplit(pool, leaves[size_t(nextRandom()) % leaves.size()]);
            // Forced splits elsewhere make more leaves than the two children: gather them again.
            std::vector<CBintreeNode*> all;
            for (CBintreeNode* root : grid.roots)
                collect(root, all);
            leaves.clear();
            for (CBintreeNode* n : all)
                if (!n->isSplit())
                    leaves.push_back(n);
        }
        expectConsistent(grid);
    }
}

TEST_F(Bintree, AnExhaustedPoolLeavesLeaves)
{
    // The eight roots fill a pool of 8. With 9, one child fits but not both; 10 and 11 have room
    // for one triangle's children but not for those of its partner across the hypotenuse. A split
    // that runs out halfway must still leave reciprocal links.
    for (size_t capacity : {8u, 9u, 10u, 11u, 40u}) {
        CBintreePool pool(capacity);
        CRootGrid grid;
        buildRoots(pool, rootCellFor({0, 0, 0}, 1 << 15), grid);
        seedRandom(7);
        for (int step = 0; step < 100; ++step) {
            std::vector<CBintreeNode*> all;
            for (CBintreeNode* root : grid.roots)
                collect(root, all);
            // The choice includes nodes that are already split; such a step does nothing.
            CBintreeNode* n = all[size_t(nextRandom()) % all.size()];
            if (!n->isSplit())
                forceSplit(pool, n);
        }
        EXPECT_LE(pool.used(), capacity);
        expectConsistent(grid);
    }
}

TEST_F(Bintree, SplitPointFollowsTheGroundAboveLevelSixteen)
{
    const CVector3f h0{0, 100, 0}, h1{512, 300, 512};
    // Both calls have the midpoint (256, 256), but the end heights 100 and 300 have nothing to do
    // with the ramp. Level 17 must take the ground height there, level 16 the plain mean (100 +
    // 300) / 2 = 200.
    const CVector3f deep = splitPoint(17, h0, h1);
    EXPECT_FLOAT_EQ(deep.y, heightAt(256, 256));
    const CVector3f plain = splitPoint(16, h0, h1);
    EXPECT_FLOAT_EQ(plain.y, 200);
    EXPECT_FLOAT_EQ(plain.x, 256);
}

// Debug lines of the terrain, for the tests.
std::vector<std::string>& debugLines()
{
    // The debug hook is a plain function without a context argument, so the lines need static
    // storage.
    static std::vector<std::string> lines;
    return lines;
}
void recordDebug(const char* text)
{
    debugLines().push_back(text);
}

TEST_F(Bintree, FirstFrameBuildsAllThenOnePatchPerFrame)
{
    debugLines().clear();
    setDebugOutput(recordDebug);
    CTerrainLod lod;
    CVector3f camera{65536, 3000, 65536};
    // The first call has no earlier view to fall back on, so it builds every patch it needs at
    // once and returns true; later calls return false while patches are still lacking.
    ASSERT_TRUE(lod.tessellate(rootCellFor(camera, 60000), camera));
    const size_t first = lod.cache().size();
    EXPECT_EQ(lod.shown().size(), first);
    EXPECT_GT(first, 8u);
    ASSERT_FALSE(debugLines().empty());
    EXPECT_EQ(debugLines().back(), "MetaTri Cache size = " + std::to_string(first) + "\n");
    // Standing still: nothing new.
    EXPECT_TRUE(lod.tessellate(rootCellFor(camera, 60000), camera));
    EXPECT_EQ(lod.builtLastFrame(), 0);
    // Moving: at most one patch per frame until the view is complete again.
    camera = {90000, 3000, 70000};
    int frames = 0;
    // A copy, not a reference, so that the comparison in the loop would notice a change to the
    // shown list.
    const std::vector<CMetaTriangle*> before = lod.shown();
    while (!lod.tessellate(rootCellFor(camera, 60000), camera)) {
        EXPECT_EQ(lod.builtLastFrame(), 1);
        EXPECT_EQ(lod.shown(), before); // last frame's list stays
        // Bounds the loop, so a view that never completes fails instead of hanging.
        ASSERT_LT(++frames, 1000);
    }
    EXPECT_GT(frames, 0);
    setDebugOutput(nullptr);
}

TEST_F(Bintree, PatchesBuiltWithDecalRecordsCarryTheirParts)
{
    // A clockwise square decal (seen from above) around the camera's ground.
    const std::vector<CDecalPoint> square = {{60000, 60000, 0, 0},
                                             {60000, 70000, 0, 1},
                                             {70000, 70000, 1, 1},
                                             {70000, 60000, 1, 0}};
    std::vector<CDecalRecord> records(1);
    ASSERT_TRUE(makeDecalRecord(0, square, records[0]));
    CTerrainLod lod;
    // The terrain keeps a pointer, so `records` is declared before `lod` and outlives it. It is
    // set before the first tessellate() because parts are cut while a patch is built.
    lod.setDecalRecords(&records);
    const CVector3f camera{65536, 3000, 65536};
    ASSERT_TRUE(lod.tessellate(rootCellFor(camera, 60000), camera));
    int withParts = 0;
    for (const CMetaTriangle* patch : lod.shown()) {
        for (const CMetaTrianglePolyDecal& part : patch->decals) {
            EXPECT_EQ(part.decal, 0);
            EXPECT_GT(part.triangleCount, 0);
            // With a single decal its part is the last thing appended, so it ends exactly where
            // the vertex array ends.
            EXPECT_EQ(size_t(part.firstVertex + part.vertexCount), patch->geometry.vertices.size());
        }
        withParts += patch->decals.empty() ? 0 : 1;
    }
    EXPECT_GT(withParts, 0);
    // The decal is 10000 units square in a view reaching 60000, so some patches must stay without
    // parts.
    EXPECT_LT(withParts, int(lod.shown().size()));
}

TEST_F(Bintree, PatchesSplitBySurfaceWithFadingBoundaries)
{
    CPatchGeometry g;
    const std::vector<int32_t> list = buildPatchIndexList();
    // Wholly inside surface 0 (columns below 256).
    buildPatchGeometry(list, 24, {0, 0, 8192}, {4096, 0, 4096}, {0, 0, 4096}, g);
    ASSERT_EQ(g.surfaces.size(), 1u);
    EXPECT_EQ(g.surfaces[0].triangleCount, 256);
    EXPECT_EQ(g.surfaces[0].vertexCount, 153);
    EXPECT_EQ(g.indices.size(), 768u);
    for (const CPatchVertex& v : g.vertices)
        EXPECT_EQ(v.colour, 0xFF336633u);
    // Across the boundary at column 256 (x = 65536).
    buildPatchGeometry(list, 24, {63488, 0, 8192}, {67584, 0, 4096}, {63488, 0, 4096}, g);
    ASSERT_EQ(g.surfaces.size(), 2u);
    const CMetaTriangleSurfaceMesh &low = g.surfaces[0], &high = g.surfaces[1];
    EXPECT_EQ(low.surface, 0);
    EXPECT_EQ(high.surface, 1);
    // Triangles that touch both surfaces are drawn once for each, which lifts the sum above the
    // patch's 256.
    EXPECT_GT(low.triangleCount + high.triangleCount, 256); // boundary triangles in both
    int faded = 0;
    for (int i = high.firstVertex; i < high.firstVertex + high.vertexCount; ++i) {
        const CPatchVertex& v = g.vertices[size_t(i)];
        // Positions are relative to the apex at x = 63488, which is column 248. Adding it back and
        // dividing by 256 gives the column: a vertex at local x 2048 is on column 256 and belongs
        // to the high side.
        const bool lowSide = std::lround((v.position[0] + 63488) / 256) < 256;
        // The higher surface fades from opaque on its own points to transparent on the other
        // surface's points. The lower one stays opaque throughout, so the blend has something
        // beneath it.
        EXPECT_EQ(v.colour >> 24, lowSide ? 0u : 0xFFu);
        faded += lowSide;
    }
    EXPECT_GT(faded, 0);
    for (int i = low.firstVertex; i < low.firstVertex + low.vertexCount; ++i)
        EXPECT_EQ(g.vertices[size_t(i)].colour >> 24, 0xFFu);
    for (uint16_t index : g.indices)
        EXPECT_LT(index, g.vertices.size());
    // Unlike the vertices, the box is in world coordinates.
    EXPECT_LE(g.box.min.x, 63488.0f);
    EXPECT_GE(g.box.max.x, 67584.0f);
}

TEST(PatchCache, EvictsTheLeastRecentlyUsed)
{
    CMetaTriangleCache cache;
    // One patch more than the limit of 4096, so evictTo() has exactly one to remove.
    for (int i = 0; i < 4097; ++i)
        cache.insert({0, i, 0});
    cache.touch(*cache.find({0, 0, 0})); // patch 0 used again: patch 1 is now the oldest
    cache.evictTo(kMaxCachedPatches);
    EXPECT_EQ(cache.size(), 4096u);
    EXPECT_EQ(cache.find({0, 1, 0}), nullptr);
    EXPECT_NE(cache.find({0, 0, 0}), nullptr);
    // Patch 1 is gone and patch 0 moved to the recent end, which leaves patch 2 as the oldest.
    EXPECT_EQ(cache.leastRecent()->key.x, 2);
    EXPECT_EQ(cache.mostRecent()->key.x, 0);
    cache.evictTo(kMaxCachedPatches);
    EXPECT_EQ(cache.size(), 4096u);
}

TEST(PatchCache, KeysOrderByKindThenXThenZ)
{
    CMetaTriangleCacheComparator less;
    EXPECT_TRUE(less({1, 9, 9}, {2, 0, 0}));
    EXPECT_TRUE(less({1, 1, 9}, {1, 2, 0}));
    EXPECT_TRUE(less({1, 1, 1}, {1, 1, 2}));
    // Equal keys must not order before each other; an ordered container relies on that to
    // recognise a key it already holds.
    EXPECT_FALSE(less({1, 1, 1}, {1, 1, 1}));
    // Even levels: the two halves of a square differ by the apex side; odd levels have kind + 2.
    const auto lower = CTerrainLod::keyOf(16, {0, 0, 256}, {256, 0, 0}, {0, 0, 0});
    const auto upper = CTerrainLod::keyOf(16, {256, 0, 0}, {0, 0, 256}, {256, 0, 256});
    EXPECT_EQ(lower.kind, 25);
    EXPECT_EQ(upper.kind, 24);
    // Both halves share the hypotenuse and get the same x, so the kind has to tell their cache
    // entries apart.
    EXPECT_EQ(lower.x, upper.x);
    const auto odd = CTerrainLod::keyOf(15, {0, 0, 0}, {0, 0, 256}, {128, 0, 128});
    EXPECT_EQ(odd.kind, 23);
}

} // namespace
