/*
 * Checks the box maker and the clipping of a polygon mesh by a plane, with expected points and
 * indices worked out by hand. A plane (a, b, c, d) keeps the points where ax + by + cz + d is zero
 * or more. Surviving points come first in input order, followed by one new point per cut edge, and
 * the polygons are renumbered to match. Corner order is part of what is tested, so a clipper that
 * starts a polygon at another corner fails here.
 */
#include "engine/collision/PolygonMesh.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Tk3D;

namespace {

constexpr uint32_t T = PolygonMesh::kTerminator;

PolygonMesh unitBox()
{
    PolygonMesh box;
    makeBoxPolygonMesh(CBoundingBoxf({0, 0, 0}, {1, 1, 1}), box);
    return box;
}

// Splits the index list at its terminators. Each terminator opens a new list, so {0, 1, 2, T}
// first gives {0, 1, 2} and an empty one; the last list is always dropped, and with it any corners
// after the final terminator.
std::vector<std::vector<uint32_t>> polygons(const PolygonMesh& m)
{
    std::vector<std::vector<uint32_t>> out(1);
    for (uint32_t i : m.indices) {
        if (i == T)
            out.emplace_back();
        else
            out.back().push_back(i);
    }
    out.pop_back();
    return out;
}

} // namespace

TEST(PolygonMesh, BoxMeshCornersAndFaces)
{
    PolygonMesh m;
    // Leftover points show that the maker replaces the old contents: 8 points must come out, not
    // 11.
    m.points.resize(3);
    makeBoxPolygonMesh({-1, -2, -3}, {1, 2, 3}, m);
    ASSERT_EQ(m.points.size(), 8u);
    EXPECT_EQ(m.points[0], CVector3f(-1, -2, -3));
    EXPECT_EQ(m.points[1], CVector3f(1, -2, -3));
    EXPECT_EQ(m.points[6], CVector3f(-1, 2, 3));
    EXPECT_EQ(m.points[7], CVector3f(1, 2, 3));
    // Bit 0 of a corner's index selects the larger x, bit 1 the larger y and bit 2 the larger z,
    // so corner 6 is (-1, 2, 3) and the first face, 0 4 6 2, is the one at minimum x.
    const std::vector<uint32_t> expected{0, 4, 6, 2, T, 1, 3, 7, 5, T, 0, 1, 5, 4, T,
                                         6, 7, 3, 2, T, 2, 3, 1, 0, T, 4, 5, 7, 6, T};
    EXPECT_EQ(m.indices, expected);
}

TEST(PolygonMesh, CutThroughTheMiddleLeavesFivePolygons)
{
    PolygonMesh out;
    // Keeps x >= 0.5. The face at x = 0 disappears, four faces are cut and the one at x = 1 stays
    // whole; the opening is not closed by a new polygon, hence five. Corners 1, 3, 5, 7 become 0,
    // 1, 2, 3.
    clipMeshByPlane(unitBox(), {1, 0, 0, -0.5f}, out);
    ASSERT_EQ(out.points.size(), 8u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out.points[i].x, 1.0f) << i; // the surviving corners, in input order
    for (int i = 4; i < 8; ++i)
        EXPECT_FLOAT_EQ(out.points[i].x, 0.5f) << i; // one shared new point per cut edge
    const auto polys = polygons(out);
    ASSERT_EQ(polys.size(), 5u);
    EXPECT_EQ(polys[0], (std::vector<uint32_t>{1, 3, 2, 0})); // the max-x quad, rotated by one
    for (std::size_t p = 1; p < polys.size(); ++p)
        EXPECT_EQ(polys[p].size(), 4u) << p;
}

TEST(PolygonMesh, PlaneKeepingEverythingRotatesEachPolygonByOne)
{
    const PolygonMesh box = unitBox();
    PolygonMesh out;
    // Here z + 5 is at least 5 for the whole box, so nothing is cut. Output still starts at each
    // polygon's second corner: 0 4 6 2 becomes 4 6 2 0.
    clipMeshByPlane(box, {0, 0, 1, 5}, out);
    EXPECT_EQ(out.points, box.points);
    const std::vector<uint32_t> expected{4, 6, 2, 0, T, 3, 7, 5, 1, T, 1, 5, 4, 0, T,
                                         7, 3, 2, 6, T, 3, 1, 0, 2, T, 5, 7, 6, 4, T};
    EXPECT_EQ(out.indices, expected);
}

TEST(PolygonMesh, PlaneKeepingNothingLeavesNothing)
{
    PolygonMesh out;
    clipMeshByPlane(unitBox(), {0, -1, 0, -3}, out);
    EXPECT_TRUE(out.points.empty());
    EXPECT_TRUE(out.indices.empty());
}

TEST(PolygonMesh, PolygonTouchingThePlaneAtOneVertexIsDropped)
{
    PolygonMesh tri;
    tri.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    tri.indices = {0, 1, 2, T};
    PolygonMesh out;
    // The three corners give 0, -1 and -1. The one on the plane counts as kept and stays in the
    // points, though no polygon uses it.
    clipMeshByPlane(tri, {-1, -1, 0, 0}, out);
    EXPECT_EQ(out.points, std::vector<CVector3f>{CVector3f(0, 0, 0)});
    EXPECT_TRUE(out.indices.empty());
}

TEST(PolygonMesh, VertexOnThePlaneIsNotDuplicated)
{
    PolygonMesh tri;
    tri.points = {{0, 0, 0}, {1, 1, 0}, {1, -1, 0}}; // vertex 0 on x = 0, one on each side of y = 0
    tri.indices = {0, 1, 2, T};
    PolygonMesh out;
    // Edge 1-2 is cut at (1, 0, 0), which becomes point 2. Edge 2-0 ends on the plane at vertex 0,
    // so that vertex is reused and no second point is made there.
    clipMeshByPlane(tri, {0, 1, 0, 0}, out);
    ASSERT_EQ(out.points.size(), 3u);
    EXPECT_EQ(out.points[2], CVector3f(1, 0, 0));
    EXPECT_EQ(out.indices, (std::vector<uint32_t>{1, 2, 0, T}));
}

TEST(PolygonMesh, IndexListWithoutTerminatorKeepsPointsOnly)
{
    PolygonMesh box = unitBox();
    // Losing the last terminator costs all six polygons, not just the unfinished one, and no cut
    // points are added: only the four surviving corners remain.
    box.indices.pop_back();
    PolygonMesh out;
    clipMeshByPlane(box, {1, 0, 0, -0.5f}, out);
    EXPECT_EQ(out.points.size(), 4u);
    EXPECT_TRUE(out.indices.empty());
}

TEST(PolygonMesh, IndexOutsideThePointsIsRefused)
{
    PolygonMesh bad = unitBox();
    bad.indices[2] = 8;
    // The output starts out filled, so finding it empty after the throw shows that old contents
    // are not left behind. Index 8 is the first one past the box's points.
    PolygonMesh out = unitBox();
    EXPECT_THROW(clipMeshByPlane(bad, {1, 0, 0, -0.5f}, out), std::out_of_range);
    EXPECT_TRUE(out.points.empty() && out.indices.empty());
}

TEST(PolygonMesh, LargePointIndicesKeepDistinctEdges)
{
    // With two 16-bit halves, edges (0, 65537) and (65537, 1) would share one key and one point.
    PolygonMesh m;
    m.points.resize(65538, CVector3f(0, 0, 0));
    m.points[1] = {0, 1, 0};
    m.points[65537] = {2, 0.5f, 0};
    m.indices = {0, 65537, 1, T};
    PolygonMesh out;
    clipMeshByPlane(m, {-1, 0, 0, 1}, out); // keep x <= 1
    const auto polys = polygons(out);
    ASSERT_EQ(polys.size(), 1u);
    ASSERT_EQ(polys[0].size(), 4u);
    EXPECT_EQ(out.points[polys[0][0]], CVector3f(1, 0.25f, 0));
    EXPECT_EQ(out.points[polys[0][1]], CVector3f(1, 0.75f, 0));
}

TEST(PolygonMesh, ClippingInPlaceWorks)
{
    PolygonMesh m = unitBox();
    // Source and target are one object, so the input must not be lost when the output is reset.
    clipMeshByPlane(m, {1, 0, 0, -0.5f}, m);
    EXPECT_EQ(m.points.size(), 8u);
    EXPECT_EQ(polygons(m).size(), 5u);
}

TEST(PolygonMesh, StripOfTwoTrianglesCutAcrossBoth)
{
    // Triangles (0, 1, 2) and (2, 1, 3) of a square strip, cut by x >= 1; run once with the strip's
    // points at the start and once behind 70,000 points that the plane drops.
    for (uint32_t offset : {0u, 70000u}) {
        SCOPED_TRACE(offset);
        PolygonMesh strip;
        strip.points.assign(offset, CVector3f(-5, 0, 0));
        for (const CVector3f& p : {CVector3f(0, 0, 0), CVector3f(2, 0, 0), CVector3f(0, 2, 0), CVector3f(2, 2, 0)})
            strip.points.push_back(p);
        const uint32_t o = offset;
        // Strip points 1 and 3 survive as 0 and 1, and the cuts add 2, 3 and 4. The dropped
        // leading points take no output numbers, so both runs must give the same result, even with
        // input indices above 65535.
        strip.indices = {o + 0, o + 1, o + 2, T, o + 2, o + 1, o + 3, T};
        PolygonMesh out;
        clipPolygons(strip, {1, 0, 0, -1}, out);
        const std::vector<CVector3f> points{{2, 0, 0}, {2, 2, 0}, {1, 0, 0}, {1, 1, 0}, {1, 2, 0}};
        EXPECT_EQ(out.points, points);
        // The edge (1, 2) both triangles share is split once: point 3 serves both.
        EXPECT_EQ(out.indices, (std::vector<uint32_t>{2, 0, 3, T, 3, 0, 1, 4, T}));
    }
}
