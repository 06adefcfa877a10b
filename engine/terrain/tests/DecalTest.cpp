// Decals cut into patches, their texture coordinates, and the ring of splats.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/terrain/PatchIndexList.h"
#include "engine/terrain/ShadowFootprint.h"
#include "engine/terrain/SplatRing.h"
#include "engine/terrain/TerrainDecals.h"
#include "engine/terrain/tests/TestTerrain.h"

namespace Tk3D::Terrain {
namespace {

using Testing::CMemoryTerrain;

// Each test gets its own fixture: 512 × 512 samples on a height ramp with one surface type. The
// decal code takes no terrain argument, so the tables must be made current before a test body
// runs. TearDown runs before the members are destroyed, so the tables are cleared while `terrain`
// still exists.
class Decals : public testing::Test {
protected:
    void SetUp() override
    {
        terrain = CMemoryTerrain::paged(
            {0, 0, 512, 512}, [](int c, int r) { return uint16_t(c * 20 + r * 10); },
            [](int, int) { return uint8_t(1); });
        terrain.types = {{1, false, 0xFF336633}};
        terrain.makeCurrent();
    }
    void TearDown() override { clearCurrentTables(); }

    // A square decal, clockwise seen from above, u along x and v along z.
    static CDecalRecord square(float x0, float z0, float x1, float z1)
    {
        CDecalRecord record;
        // EXPECT_TRUE and not ASSERT_TRUE: the ASSERT macros return without a value, which does
        // not compile in a function that returns a record.
        EXPECT_TRUE(makeDecalRecord(3, {{x0, z0, 0, 0}, {x0, z1, 0, 1}, {x1, z1, 1, 1}, {x1, z0, 1, 0}}, record));
        return record;
    }

    CMemoryTerrain terrain;
    const std::vector<int32_t> list = buildPatchIndexList();
    // One patch triangle with its right angle at `a` and legs of 4096: x runs from 0 to 4096, z
    // from 4096 to 8192, and the hypotenuse is the line x + z = 8192. Patch vertices are stored
    // relative to `a`, so the tests add a.x and a.z to get world positions.
    const CVector3f h0{0, 0, 8192}, h1{4096, 0, 4096}, a{0, 0, 4096};
};

TEST_F(Decals, RecordsKeepOnePlanePerEdgeFacingInwards)
{
    const CDecalRecord record = square(0, 0, 100, 50);
    EXPECT_EQ(record.decal, 3);
    EXPECT_FLOAT_EQ(record.centreX, 50);
    EXPECT_FLOAT_EQ(record.centreZ, 25);
    ASSERT_EQ(record.planes.size(), 4u);
    for (const CDecalPlane& p : record.planes) {
        // Planes are measured from the centroid (50, 25), so w is the centroid's distance to the
        // edge. The edge x = 0 has the inward normal (1, 0) and w = 50, since 1 · (0 − 50) + 50 =
        // 0; the two edges along x have w = 25.
        EXPECT_GT(p.plane.w, 0) << "the centroid lies inside";
        EXPECT_NEAR(p.plane.x * p.plane.x + p.plane.z * p.plane.z, 1.0f, 1e-6);
        EXPECT_NEAR(p.plane.x * (p.point.x - 50) + p.plane.z * (p.point.z - 25) + p.plane.w, 0.0f, 1e-4);
    }
    // A repeated point has no plane; a decal of one point has none at all.
    CDecalRecord repeated;
    EXPECT_TRUE(makeDecalRecord(0, {{0, 0}, {0, 10}, {0, 10}, {10, 0}}, repeated));
    EXPECT_EQ(repeated.planes.size(), 3u);
    CDecalRecord point;
    EXPECT_FALSE(makeDecalRecord(0, {{5, 5}, {5, 5}}, point));
    EXPECT_FALSE(makeDecalRecord(0, {}, point));
}

TEST_F(Decals, TextureCoordinatesFollowTheFan)
{
    const CDecalRecord record = square(0, 0, 100, 100);
    struct Case {
        float x, z, u, v;
    } cases[] = {{50, 50, 0.5f, 0.5f}, {0, 0, 0, 0}, {100, 100, 1, 1}, {25, 75, 0.25f, 0.75f}, {90, 10, 0.9f, 0.1f}};
    for (const Case& c : cases) {
        // Start values outside 0..1 make the check fail if a call leaves u or v unwritten.
        float u = -1, v = -1;
        decalTexCoords(record, c.x, c.z, u, v);
        EXPECT_NEAR(u, c.u, 1e-5) << c.x << "," << c.z;
        EXPECT_NEAR(v, c.v, 1e-5) << c.x << "," << c.z;
    }
}

TEST_F(Decals, PatchCuttingMissesCoversOrCuts)
{
    CPatchGeometry g;
    buildPatchGeometry(list, 24, h0, h1, a, g);
    // Decals are appended behind the ground's vertices and indices in the same arrays. These
    // counts therefore serve twice: as the check that `far` adds nothing and as the expected start
    // of the first real part.
    const std::size_t groundVertices = g.vertices.size(), groundIndices = g.indices.size();
    ASSERT_EQ(g.grid.size(), size_t(kPatchPoints));

    std::vector<CMetaTrianglePolyDecal> parts;
    const CDecalRecord far = square(20000, 20000, 21000, 21000);
    EXPECT_FALSE(decalTouchesPatch(far, h0, h1, a));
    appendPatchDecals({far}, list, 24, h0, h1, a, g, parts);
    EXPECT_TRUE(parts.empty());
    EXPECT_EQ(g.vertices.size(), groundVertices);

    // A decal over the whole patch: one part with the patch's 256 triangles.
    const CDecalRecord cover = square(-1000, 3000, 5000, 9000);
    EXPECT_TRUE(decalTouchesPatch(cover, h0, h1, a));
    appendPatchDecals({cover}, list, 24, h0, h1, a, g, parts);
    ASSERT_EQ(parts.size(), 1u);
    const CMetaTrianglePolyDecal& part = parts[0];
    EXPECT_EQ(part.decal, 3);
    EXPECT_EQ(part.triangleCount, 256);
    EXPECT_EQ(part.vertexCount, kPatchPoints);
    EXPECT_EQ(part.firstVertex, int(groundVertices));
    EXPECT_EQ(part.firstIndex, int(groundIndices));
    ASSERT_EQ(g.indices.size(), groundIndices + 768);
    for (int k = 0; k < part.vertexCount; ++k) {
        const CPatchVertex& v = g.vertices[size_t(part.firstVertex + k)];
        const CVector3f& ground = g.grid[size_t(k)];
        EXPECT_FLOAT_EQ(v.position[1], ground.y + kDecalLift);
        EXPECT_EQ(v.colour, 0xFFFFFFFFu);
        EXPECT_EQ(v.normal[1], 1.0f);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(v.uv1[c], v.position[c]);
        // The square starts at x = −1000, z = 3000 and is 6000 wide, so world positions map
        // linearly: the apex (0, 4096) gets u = 1000 / 6000 ≈ 0.167 and v = 1096 / 6000 ≈ 0.183.
        EXPECT_NEAR(v.uv0[0], (v.position[0] + a.x + 1000) / 6000, 1e-5);
        EXPECT_NEAR(v.uv0[1], (v.position[2] + a.z - 3000) / 6000, 1e-5);
    }
    for (std::size_t i = groundIndices; i < g.indices.size(); ++i) {
        // Indices count from the start of the patch's whole vertex array, not from the part's
        // first vertex.
        EXPECT_GE(g.indices[i], part.firstVertex);
        EXPECT_LT(g.indices[i], part.firstVertex + part.vertexCount);
    }

    // A decal across a corner: a cut part, every vertex inside the decal.
    buildPatchGeometry(list, 24, h0, h1, a, g);
    parts.clear();
    const CDecalRecord corner = square(-100, 3000, 1000, 5000);
    // `far` goes first and must leave no empty part behind, so the single part expected below is
    // the one from `corner`.
    appendPatchDecals({far, corner}, list, 24, h0, h1, a, g, parts);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_GT(parts[0].triangleCount, 0);
    EXPECT_LT(parts[0].triangleCount, 256);
    for (int k = 0; k < parts[0].vertexCount; ++k) {
        const CPatchVertex& v = g.vertices[size_t(parts[0].firstVertex + k)];
        // The overlap is the rectangle x 0..1000, z 4096..5000. The decal's edge at z = 3000 lies
        // outside the patch and gets no check; 1e-2 allows for float rounding at the cut points.
        EXPECT_GE(v.position[0] + a.x, -100 - 1e-2);
        EXPECT_LE(v.position[0] + a.x, 1000 + 1e-2);
        EXPECT_LE(v.position[2] + a.z, 5000 + 1e-2);
    }

    // Patches finer than level 26 take no decals.
    parts.clear();
    buildPatchGeometry(list, 27, h0, h1, a, g);
    // The same decal filled this triangle at level 24, so only the level can keep it out here.
    appendPatchDecals({cover}, list, 27, h0, h1, a, g, parts);
    EXPECT_TRUE(parts.empty());
}

// Run after each add. Indices must stay in whole triangles. Unwrapped, the live splats are one run
// from the oldest to the write position. Wrapped, they are two: the oldest up to the older end,
// and the start up to the write position. The write position must then stay at or before the
// oldest splat, or new data would overwrite splats that are still live.
void expectRingInvariants(const CSplatRing& ring)
{
    EXPECT_EQ(ring.writeIndex() % 3, 0);
    EXPECT_EQ(ring.oldestIndex() % 3, 0);
    EXPECT_EQ(ring.olderIndexEnd() % 3, 0);
    EXPECT_LE(ring.olderVertexEnd(), kSplatVertices);
    EXPECT_LE(ring.olderIndexEnd(), kSplatIndices);
    EXPECT_LE(ring.writeVertex(), ring.olderVertexEnd());
    EXPECT_LE(ring.oldestVertex(), ring.olderVertexEnd());
    if (ring.wrapped()) {
        EXPECT_LE(ring.writeVertex(), ring.oldestVertex());
        EXPECT_LE(ring.writeIndex(), ring.oldestIndex());
    } else {
        EXPECT_LE(ring.oldestVertex(), ring.writeVertex());
    }
}

TEST_F(Decals, SplatsInARowWrapTheRing)
{
    CSplatRing ring;
    int wraps = 0;
    bool wasWrapped = false;
    for (int k = 0; k < 60; ++k) {
        ring.add(1000 + 300 * float(k % 7), 1000 + 200 * float(k % 5), 300);
        SCOPED_TRACE(k);
        expectRingInvariants(ring);
        const CSplatRange& w = ring.lastWritten();
        EXPECT_GT(w.vertexEnd, w.firstVertex);
        for (int i = w.firstIndex; i < w.indexEnd; ++i) {
            EXPECT_GE(ring.indices()[size_t(i)], w.firstVertex);
            EXPECT_LT(ring.indices()[size_t(i)], w.vertexEnd);
        }
        // Counts only the change from unwrapped to wrapped, so a total of two also proves that the
        // ring returned to a single run in between.
        wraps += ring.wrapped() && !wasWrapped;
        wasWrapped = ring.wrapped();
    }
    EXPECT_GE(wraps, 2);
    // Room for new splats comes from dropping the oldest, so fewer than the 60 added are left.
    EXPECT_LT(ring.splatCount(), 60u);
    CSplatRange ranges[2];
    EXPECT_EQ(ring.liveRanges(ranges), ring.wrapped() ? 2 : 1);
    EXPECT_TRUE(ring.box().isNonEmpty());
    ring.clear();
    EXPECT_TRUE(ring.empty());
    EXPECT_EQ(ring.liveRanges(ranges), 0);
}

TEST_F(Decals, SplatOutsideTheSamplesLiesOnHeightZero)
{
    CSplatRing ring;
    ring.add(-100000, -50000, 100);
    const CSplatRange& w = ring.lastWritten();
    ASSERT_GT(w.vertexEnd, 0);
    for (int k = w.firstVertex; k < w.vertexEnd; ++k) {
        const CSplatVertex& v = ring.vertices()[size_t(k)];
        const CVector3f ground{v.position.x, 0, v.position.z};
        // With the ground at 0, the expected height is the lift plus a share that grows with the
        // distance from the origin. Near (−100000, −50000) that share is about 111803 ·
        // 3.8146973e-06 ≈ 0.43, far above the tolerance, so leaving it out would fail.
        EXPECT_NEAR(v.position.y, kDecalLift + ground.length() * 3.8146973e-06f, 1e-3);
        EXPECT_GE(v.u, -1e-4f);
        EXPECT_LE(v.u, 1 + 1e-4f);
        EXPECT_GE(v.v, -1e-4f);
        EXPECT_LE(v.v, 1 + 1e-4f);
    }
}

TEST_F(Decals, BadSplatsAreRefusedBeforeTheRingIsTouched)
{
    CSplatRing ring;
    ring.add(1000, 1000, 300);
    // Taken after one good splat; each refused call must leave both positions and the count of one
    // as they are here.
    const int a = ring.writeVertex(), c = ring.writeIndex();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN compares false with everything, so it gets the half-size message only if the ring
    // refuses whatever is not above zero. 1e30 is finite yet far off the terrain. A half size of
    // 4000 is 8000 units across, about 31 sample steps each way and so roughly a thousand grid
    // points.
    struct Case {
        float x, z, s;
        const char* message;
    } cases[] = {
        {1000, 1000, 0, "A splat's half size must be positive"},
        {1000, 1000, -5, "A splat's half size must be positive"},
        {1000, 1000, nan, "A splat's half size must be positive"},
        {nan, 1000, 10, "A splat must lie on the terrain"},
        {1e30f, 1000, 10, "A splat must lie on the terrain"},
        {1000, 1000, 1e9f, "A splat is larger than the splat ring"},
        {1000, 1000, 4000, "A splat is larger than the splat ring"},
    };
    for (const Case& k : cases) {
        try {
            ring.add(k.x, k.z, k.s);
            ADD_FAILURE() << "accepted " << k.s;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), k.message);
        }
        EXPECT_EQ(ring.writeVertex(), a);
        EXPECT_EQ(ring.writeIndex(), c);
        EXPECT_EQ(ring.splatCount(), 1u);
    }
    // A piece of more points than the ring holds.
    PolygonMesh big;
    // The polygon below uses just three of these points, so it is the point count that has to be
    // refused, not the number of triangles.
    for (uint32_t k = 0; k < 801; ++k)
        big.points.push_back({float(k), 0, float(k % 2)});
    big.indices = {0, 1, 2, PolygonMesh::kTerminator};
    EXPECT_THROW(ring.addPiece(big, 0, 0, 1), std::invalid_argument);
    EXPECT_EQ(ring.splatCount(), 1u);
}

} // namespace
} // namespace Tk3D::Terrain

namespace Tk3D::Terrain {
namespace {

TEST_F(Decals, ShadowFootprints)
{
    std::vector<CShadowVertex> vertices;
    std::vector<uint16_t> indices;
    // A square footprint of half axes 300 around (1000, 1000).
    ASSERT_TRUE(makeShadowFootprint({1000, 50, 1000}, {300, 7, 0}, {0, 0, 300}, vertices, indices));
    EXPECT_EQ(indices.size() % 3, 0u);
    EXPECT_FALSE(indices.empty());
    for (const CShadowVertex& s : vertices) {
        // Texture coordinates run against the axes: x = 1300 gives u = 0, the centre 0.5 and x =
        // 700 gives 1. The y values 50 and 7 passed in have no influence.
        EXPECT_NEAR(s.u, (1300 - s.position.x) / 600, 1e-4);
        EXPECT_NEAR(s.v, (1300 - s.position.z) / 600, 1e-4);
        const CVector3f ground{s.position.x, 0, s.position.z};
        // The shadow lies on the ground under each vertex, not at the centre's height of 50.
        EXPECT_NEAR(s.position.y - kDecalLift, queryPoint(s.position.x, s.position.z).height, 0.02f);
        EXPECT_GE(s.u, -1e-4f);
        EXPECT_LE(s.u, 1 + 1e-4f);
    }
    for (uint16_t i : indices)
        EXPECT_LT(i, vertices.size());

    // Axes too short after the sine scaling draw nothing.
    struct Case {
        CVector3f u, v;
    } cases[] = {
        {{0.0999f, 0, 0}, {0, 0, 300}},  // |u|² just under 0.01
        {{300, 0, 0}, {300, 0, 0.001f}}, // parallel axes
        {{0, 300, 0}, {0, 0, 300}},      // u straight up: flattened away
        {{NAN, 0, 0}, {0, 0, 300}},
    };
    for (const Case& c : cases) {
        // On the first pass the vectors still hold the square footprint, so finding them empty
        // shows that a refused footprint also clears its outputs.
        EXPECT_FALSE(makeShadowFootprint({1000, 0, 1000}, c.u, c.v, vertices, indices));
        EXPECT_TRUE(vertices.empty());
        EXPECT_TRUE(indices.empty());
    }
}

} // namespace
} // namespace Tk3D::Terrain
