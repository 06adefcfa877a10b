/*
 * Checks the path from a raw polygon list to convex pieces: WERefiner duplicates vertices so that
 * an edge carries one face per direction, a winged-edge mesh is built from the result, and
 * ConvexBuilder splits that mesh along planes. The helpers tie the tests together: meshOf builds
 * the linked mesh, expectWingedEdgeInvariants walks its links, and flagsOfPieces reduces a
 * builder's pieces to sets of face flags. Those sets identify faces only while each polygon has a
 * flag of its own, which numbered provides. The tolerance and the visit stamp are static members
 * of ConvexBuilder shared by the tests in the process, so the tests compare them with a value read
 * beforehand or put them back.
 */
#include "engine/collision/ConvexBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>

#include "engine/collision/PolygonList.h"
#include "engine/collision/WERefiner.h"
#include "engine/collision/tests/CollisionTestKit.h"
#include "engine/core/Random.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

using Mesh = ConvexBuilder::JConvMesh;

// Every link of a winged-edge mesh agrees with the others; returns the number of faces.
void expectWingedEdgeInvariants(const Mesh& mesh)
{
    // A failed ASSERT leaves only this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well. The edges are counted before the faces are walked,
    // because the face loop uses that count in its step limit.
    std::size_t vertices = 0, edges = 0, faces = 0;
    for (const ConvexBuilder::Vertex* v = mesh.vertices(); v; v = v->next, ++vertices) {
        ASSERT_NE(v->edge, nullptr);
        EXPECT_TRUE(v->edge->startVertex == v || v->edge->endVertex == v);
        if (v->next) {
            EXPECT_EQ(v->next->prev, v);
        }
    }
    for (const ConvexBuilder::Edge* e = mesh.edges(); e; e = e->next, ++edges) {
        ASSERT_NE(e->left, nullptr);
        ASSERT_TRUE(e->leftPrev && e->leftNext && e->rightPrev && e->rightNext);
        EXPECT_NE(e->startVertex, e->endVertex);
        // An edge with no right face lies on a hole. Seen from its right side it runs from
        // endVertex to startVertex, so the next hole edge must begin, with its own endVertex, at
        // this edge's startVertex.
        if (!e->right) {
            // Boundary links lead to boundary edges that continue the hole.
            EXPECT_EQ(e->rightNext->right, nullptr);
            EXPECT_EQ(e->rightNext->endVertex, e->startVertex);
            EXPECT_EQ(e->rightPrev->right, nullptr);
            EXPECT_EQ(e->rightPrev->startVertex, e->endVertex);
        }
    }
    for (const ConvexBuilder::Face* f = mesh.faces(); f; f = f->next, ++faces) {
        ASSERT_NE(f->edge, nullptr);
        std::size_t steps = 0;
        const ConvexBuilder::Edge* e = f->edge;
        // Walks once round the face. An edge can have this face on its left or its right, so
        // nextIn, startIn and endIn take the face as well and give the direction seen from it.
        do {
            ASSERT_TRUE(e->left == f || e->right == f);
            const ConvexBuilder::Edge* n = Mesh::nextIn(e, f);
            EXPECT_EQ(Mesh::endIn(e, f), Mesh::startIn(n, f));
            EXPECT_EQ(Mesh::prevIn(n, f), e);
            e = n;
            // Ends the walk if damaged links form a loop that never returns to f->edge; without
            // the limit the test would hang instead of failing.
            ASSERT_LE(++steps, edges + 1000000);
        } while (e != f->edge);
        EXPECT_GE(steps, 3u);
    }
    EXPECT_EQ(vertices, mesh.vertexCount());
    EXPECT_EQ(edges, mesh.edgeCount());
    EXPECT_EQ(faces, mesh.faceCount());
}

// Builds the linked mesh from the flat list, where each polygon is its corner count followed by
// that many vertex indices. Vertices go in first, in order, and are numbered by their index, which
// splitRecursively later uses to look up positions. A polygon that breaks the edge rules makes
// this throw.
JPtr<Mesh> meshOf(const CTestMesh& m)
{
    JPtr<Mesh> mesh = makeJ<Mesh>();
    for (std::size_t i = 0; i < m.vertices.size(); ++i)
        mesh->addVertex(int(i));
    // One cursor runs through the whole list: {3, 0, 1, 2, 3, 1, 0, 3} is read as count 3 at
    // position 0, corners at 1 to 3, then the next count at 4.
    std::size_t at = 0;
    for (uint32_t flag : m.flags) {
        ConvexBuilder::Face* f = mesh->beginFace();
        f->attr.flags = flag;
        const int32_t n = m.polygons[at++];
        for (int32_t j = 0; j < n; ++j)
            mesh->addFaceVertex(m.polygons[at++]);
        mesh->endFace();
    }
    mesh->build();
    return mesh;
}

// A random triangle soup with shared corners, refined for a winged-edge mesh.
CTestMesh randomSoup(uint32_t seed, int vertexCount, int triangleCount)
{
    // Seeding here makes a failing seed repeatable, including the marks the caller draws
    // afterwards from the same generator.
    seedRandom(seed);
    CTestMesh m;
    for (int i = 0; i < vertexCount; ++i)
        m.vertices.push_back({float(nextRandom() % 100), float(nextRandom() % 100), float(nextRandom() % 100)});
    for (int t = 0; t < triangleCount; ++t) {
        // The three corners are redrawn until they differ, so vertexCount must be at least 3 or
        // the last loop never ends.
        int32_t a = int32_t(randomIndexBelow(std::size_t(vertexCount))), b, c;
        do
            b = int32_t(randomIndexBelow(std::size_t(vertexCount)));
        while (b == a);
        do
            c = int32_t(randomIndexBelow(std::size_t(vertexCount)));
        while (c == a || c == b);
        m.addPolygon({a, b, c}, uint32_t(t));
    }
    // Random triangles may share an edge in the same direction, which the mesh refuses, so the
    // list is refined first. Neither call receives the flags: polygon t has to stay the t-th
    // polygon for flag t to remain its own.
    WERefiner::refine(m.vertices, m.polygons);
    separateConflictingPolygons(m.vertices, m.polygons);
    return m;
}

// The face flags of every piece; each polygon has its own flag in these tests.
std::vector<std::set<uint32_t>> flagsOfPieces(const ConvexBuilder& builder)
{
    // The outer order is the builder's piece order, which the recursion test depends on. Inside a
    // piece a set is used, so two faces with equal flags would count as one.
    std::vector<std::set<uint32_t>> out;
    for (const JPtr<Mesh>& piece : builder.getPieces()) {
        out.emplace_back();
        for (const ConvexBuilder::Face* f = piece->faces(); f; f = f->next)
            out.back().insert(f->attr.flags);
    }
    return out;
}

// An L-shaped prism: the L (2 by 2, arm width 1) in x and y, from z = 0 to 1.
CTestMesh lShape()
{
    // Vertices 0 to 5 are the outline at z = 0 and 6 to 11 the same outline at z = 1, so i + 6
    // lies straight above i. The notch corner is vertex 3 at (1, 1).
    CTestMesh m;
    const float xy[6][2] = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
    for (float z : {0.0f, 1.0f})
        for (const auto& p : xy)
            m.vertices.push_back({p[0], p[1], z});
    uint32_t flag = 0;
    // The bottom lists its corners in reverse so that it faces down while the top faces up. Flags
    // are 0 for the top, 1 for the bottom and i + 2 for the side from corner i; the last side
    // joins corner 5 back to 0.
    m.addPolygon({6, 7, 8, 9, 10, 11}, flag++);
    m.addPolygon({5, 4, 3, 2, 1, 0}, flag++);
    for (int32_t i = 0; i < 6; ++i)
        m.addPolygon({i, (i + 1) % 6, (i + 1) % 6 + 6, i + 6}, flag++);
    return m;
}

// Each polygon its own flag.
CTestMesh numbered(CTestMesh m)
{
    for (std::size_t i = 0; i < m.flags.size(); ++i)
        m.flags[i] = uint32_t(i);
    return m;
}

// The split as a recursion runs it: the order in which the pieces must come out.
void splitRecursively(ConvexBuilder& builder, const JPtr<Mesh>& mesh, std::vector<std::set<uint32_t>>& out)
{
    // A negative result means no plane splits this mesh, so it is a finished piece and its flags
    // are appended. Because the marked half is followed to its end before the other begins, the
    // output is in depth-first order.
    const int plane = builder.chooseSplitPlane(*mesh);
    if (plane < 0) {
        out.emplace_back();
        for (const ConvexBuilder::Face* f = mesh->faces(); f; f = f->next)
            out.back().insert(f->attr.flags);
        return;
    }
    const CVector4f& p = builder.planes()[std::size_t(plane)];
    for (ConvexBuilder::Face* f = mesh->faces(); f; f = f->next) {
        // The result of classifyPoint is 1 in front, 2 behind and 0 on the plane, so OR-ing it
        // over the corners gives 3 for a face that straddles the plane. A face lying in the plane
        // would give 0, so its side comes from the flipped flag instead.
        int side = 0;
        if (f->attr.plane == plane)
            side = f->attr.flipped ? 1 : 2;
        else
            Mesh::forEachEdge(f, [&](const ConvexBuilder::Edge* e) {
                side |= ConvexBuilder::classifyPoint(p, builder.getVertices()[std::size_t(Mesh::endIn(e, f)->attr)]);
            });
        // Only faces wholly behind stay unmarked. A straddling face (3) is not cut but goes whole
        // with the front half.
        f->mark = side == 2 ? 0 : 1;
    }
    // The copy takes just the marked faces and is a separate mesh, so the marks on this one
    // survive the first recursion and can be inverted for the second half.
    splitRecursively(builder, makeJ<Mesh>(*mesh, true), out);
    for (ConvexBuilder::Face* f = mesh->faces(); f; f = f->next)
        f->mark = !f->mark;
    splitRecursively(builder, makeJ<Mesh>(*mesh, true), out);
}

} // namespace

TEST(WERefiner, EdgeKeysOrderTheirVerticesAndTakeOneFacePerDirection)
{
    // The key 5 to 2 is stored as low 2, high 5, and since it runs from high to low its face goes
    // into downFace; -1 marks a free slot. Equality looks at the vertex pair and not at the faces,
    // so both directions find the same entry.
    const WERefiner::CEdge up(2, 5, 7), down(5, 2, 8);
    EXPECT_EQ(up.lowVertex, 2);
    EXPECT_EQ(up.highVertex, 5);
    EXPECT_EQ(up.upFace, 7);
    EXPECT_EQ(up.downFace, -1);
    EXPECT_EQ(down.upFace, -1);
    EXPECT_EQ(down.downFace, 8);
    EXPECT_TRUE(up == down);
    WERefiner::CEdge entry = up;
    EXPECT_FALSE(entry.canMerge(WERefiner::CEdge(2, 5, 9)));
    ASSERT_TRUE(entry.canMerge(down));
    entry.merge(down);
    EXPECT_EQ(entry.downFace, 8);
    // Both slots are taken now, so a further face is refused even though it runs in the direction
    // that was free before the merge.
    EXPECT_FALSE(entry.canMerge(WERefiner::CEdge(5, 2, 9)));
}

TEST(WERefiner, DuplicatesTheVertexOfAnEdgeThatCannotTakeTheFace)
{
    struct Case {
        const char* name;
        std::vector<int32_t> polygons;
        std::vector<int32_t> refined;
    };
    const Case cases[] = {
        // The third polygon on the pair 0-1 gets a copy (5) of vertex 0.
        {"third polygon on an edge", {3, 0, 1, 2, 3, 1, 0, 3, 3, 4, 1, 0}, {3, 0, 1, 2, 3, 1, 0, 3, 3, 4, 1, 5}},
        // The mirrored second polygon runs 0-1 the same way: it gets a copy (5) of vertex 1.
        {"same direction", {3, 0, 1, 2, 3, 0, 1, 3}, {3, 0, 1, 2, 3, 0, 5, 3}},
        // A consistent pair needs nothing.
        {"consistent", {3, 0, 1, 2, 3, 1, 0, 3}, {3, 0, 1, 2, 3, 1, 0, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CVector3f> vertices{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}};
        std::vector<int32_t> polygons = c.polygons;
        WERefiner::refine(vertices, polygons);
        EXPECT_EQ(polygons, c.refined);
        // The input has vertices 0 to 4, so an index of 5 in the expected list means exactly one
        // copy was appended.
        const std::size_t grown = *std::max_element(c.refined.begin(), c.refined.end()) >= 5 ? 6u : 5u;
        ASSERT_EQ(vertices.size(), grown);
        if (grown == 6) {
            // In both cases the copied vertex is the end of the blocked edge: 1 to 0 copies vertex
            // 0, 0 to 1 copies vertex 1. Only the first of them has the copy as its last corner,
            // which tells the two apart.
            EXPECT_EQ(vertices[5], vertices[std::size_t(c.refined.back() == 5 ? 0 : 1)]);
        }
    }
}

TEST(WERefiner, ReusesAFreeCopyBeforeMakingAnother)
{
    // Polygon 2 gets copy 8 of vertex 0 (0-1 is full); polygon 4 finds 0-3 full too and takes that
    // copy, whose pair with 3 is still free.
    std::vector<CVector3f> vertices(8);
    // The points (i, i * i, 1) are all different, so the later comparison of vertex 8 can match
    // vertex 0 alone.
    for (std::size_t i = 0; i < vertices.size(); ++i)
        vertices[i] = {float(i), float(i * i), 1};
    std::vector<int32_t> polygons{3, 0, 1, 2, 3, 1, 0, 3, 3, 4, 1, 0, 3, 3, 0, 6, 3, 3, 0, 7};
    WERefiner::refine(vertices, polygons);
    EXPECT_EQ(polygons, (std::vector<int32_t>{3, 0, 1, 2, 3, 1, 0, 3, 3, 4, 1, 8, 3, 3, 0, 6, 3, 3, 8, 7}));
    ASSERT_EQ(vertices.size(), 9u);
    EXPECT_EQ(vertices[8], vertices[0]);
}

TEST(WERefiner, MalformedListsAreErrorsAndChangeNothing)
{
    // In turn: a polygon cut short by one corner, an index past the three vertices, a zero count,
    // a negative count and a negative index. Both vectors are modified in place on success, so
    // they are compared with the input after the throw.
    for (const std::vector<int32_t>& bad :
         {std::vector<int32_t>{3, 0, 1}, {3, 0, 1, 7}, {0}, {-2, 0, 1}, {3, 0, -1, 2}}) {
        std::vector<CVector3f> vertices{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        std::vector<int32_t> polygons = bad;
        EXPECT_THROW(WERefiner::refine(vertices, polygons), std::invalid_argument);
        EXPECT_EQ(polygons, bad);
        EXPECT_EQ(vertices.size(), 3u);
    }
}

TEST(WingedEdge, RandomMeshesKeepEveryLinkAfterBuildAndSubsetCopy)
{
    // The soups grow with the seed, from 9 vertices and 16 triangles at seed 1 to 42 and 82 at
    // seed 12.
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        const CTestMesh soup = randomSoup(seed, 6 + int(seed) * 3, 10 + int(seed) * 6);
        JPtr<Mesh> mesh = meshOf(soup);
        ASSERT_NO_FATAL_FAILURE(expectWingedEdgeInvariants(*mesh));
        EXPECT_EQ(mesh->faceCount(), soup.polygonCount());

        JPtr<Mesh> whole = makeJ<Mesh>(*mesh, false);
        ASSERT_NO_FATAL_FAILURE(expectWingedEdgeInvariants(*whole));
        EXPECT_EQ(whole->edgeCount(), mesh->edgeCount());

        // Multisets rather than sets, so that a face copied twice into the subset would show up.
        std::multiset<uint32_t> marked;
        for (ConvexBuilder::Face* f = mesh->faces(); f; f = f->next) {
            f->mark = nextRandom() & 1;
            if (f->mark)
                marked.insert(f->attr.flags);
        }
        if (marked.empty())
            continue;
        JPtr<Mesh> subset = makeJ<Mesh>(*mesh, true);
        ASSERT_NO_FATAL_FAILURE(expectWingedEdgeInvariants(*subset));
        std::multiset<uint32_t> copied;
        for (const ConvexBuilder::Face* f = subset->faces(); f; f = f->next)
            copied.insert(f->attr.flags);
        EXPECT_EQ(copied, marked);
    }
}

TEST(WingedEdge, SubsetCopyReversesTheFaceListAndKeepsEachFaceEdge)
{
    CTestMesh quads;
    quads.addBox({1, 1, 1}, {2, 2, 2}, 0, false);
    JPtr<Mesh> mesh = meshOf(numbered(quads));
    // Inserting at the front builds the expected order backwards, matching a copy that reverses
    // the list. The start corner is recorded as well, since the same ring of edges could otherwise
    // begin at a different one.
    std::vector<uint32_t> order;
    std::vector<int> firstCorner;
    for (ConvexBuilder::Face* f = mesh->faces(); f; f = f->next) {
        f->mark = 1;
        order.insert(order.begin(), f->attr.flags);
        firstCorner.insert(firstCorner.begin(), Mesh::startIn(f->edge, f)->attr);
    }
    JPtr<Mesh> copy = makeJ<Mesh>(*mesh, true);
    std::size_t k = 0;
    for (const ConvexBuilder::Face* f = copy->faces(); f; f = f->next, ++k) {
        EXPECT_EQ(f->attr.flags, order[k]);
        EXPECT_EQ(Mesh::startIn(f->edge, f)->attr, firstCorner[k]);
    }
}

TEST(WingedEdge, FacesBreakingTheEdgeRulesAreErrors)
{
    struct Case {
        const char* name;
        CTestMesh mesh;
    };
    std::vector<Case> cases(3);
    for (Case& c : cases)
        c.mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Unlike the refiner, the mesh does not repair its input. Here 0 to 1 is used twice; in the
    // next case 1 to 0 is used twice beside a valid 0 to 1; the last polygon has too few corners.
    cases[0].name = "same direction";
    cases[0].mesh.addPolygon({0, 1, 2}, 0);
    cases[0].mesh.addPolygon({0, 1, 3}, 0);
    cases[1].name = "three faces";
    cases[1].mesh.addPolygon({0, 1, 2}, 0);
    cases[1].mesh.addPolygon({1, 0, 3}, 0);
    cases[1].mesh.addPolygon({1, 0, 2}, 0);
    cases[2].name = "two corners";
    cases[2].mesh.addPolygon({0, 1}, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(meshOf(c.mesh), std::invalid_argument);
    }
}

TEST(ConvexBuilder, DecomposesIntoConvexFacePatches)
{
    CTestMesh cube, twoCubes, flat;
    cube.addBox({1, 1, 1}, {2, 2, 2}, 0);
    twoCubes.addBox({1, 1, 1}, {2, 2, 2}, 0);
    twoCubes.addBox({4, 1, 1}, {5, 2, 2}, 0);
    // Two triangles and a quad in the plane z = 1. They are coplanar, so the shared edges are no
    // reason to split and one open patch remains.
    flat.vertices = {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {0, 1, 1}, {1, 1, 1}, {2, 1, 1}};
    flat.addPolygon({0, 1, 4}, 0);
    flat.addPolygon({0, 4, 3}, 0);
    flat.addPolygon({1, 2, 5, 4}, 0);
    struct Case {
        const char* name;
        CTestMesh mesh;
        std::size_t pieces; // 0: two or more
    };
    const Case cases[] = {{"cube", numbered(cube), 1},
                          {"two cubes", numbered(twoCubes), 2},
                          {"L-shaped solid", numbered(lShape()), 0},
                          {"flat mesh", numbered(flat), 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConvexBuilder builder(c.mesh.vertices, c.mesh.polygons, c.mesh.flags);
        const std::vector<std::set<uint32_t>> pieces = flagsOfPieces(builder);
        if (c.pieces) {
            EXPECT_EQ(pieces.size(), c.pieces);
        } else {
            EXPECT_GE(pieces.size(), 2u);
        }
        // Every face is in exactly one piece.
        std::multiset<uint32_t> all;
        for (const auto& piece : pieces)
            all.insert(piece.begin(), piece.end());
        // The total proves that no face is missing or added, the distinct count that none is
        // repeated; together they mean exactly once.
        EXPECT_EQ(all.size(), c.mesh.polygonCount());
        EXPECT_EQ(std::set<uint32_t>(all.begin(), all.end()).size(), c.mesh.polygonCount());
        for (const JPtr<Mesh>& piece : builder.getPieces()) {
            ASSERT_NO_FATAL_FAILURE(expectWingedEdgeInvariants(*piece));
            EXPECT_EQ(piece->refCount(), 1u); // held by the builder alone
        }
    }
    // The two cubes come apart along their own faces: each piece holds one cube's twelve faces.
    const CTestMesh two = numbered(twoCubes);
    const std::vector<std::set<uint32_t>> pieces = flagsOfPieces(ConvexBuilder(two.vertices, two.polygons, two.flags));
    ASSERT_EQ(pieces.size(), 2u);
    for (const auto& piece : pieces) {
        ASSERT_EQ(piece.size(), 12u);
        // Twelve different flags spanning 11 are consecutive, as in 0 to 11 for the first cube and
        // 12 to 23 for the second.
        EXPECT_EQ(*piece.rbegin() - *piece.begin(), 11u);
    }
}

TEST(ConvexBuilder, ClassifiesPointsAndCountsPlaneSides)
{
    const CVector4f plane(0, 0, 1, -1); // z = 1
    const float t = ConvexBuilder::tolerance;
    EXPECT_EQ(ConvexBuilder::classifyPoint(plane, {0, 0, 2}), 1);
    EXPECT_EQ(ConvexBuilder::classifyPoint(plane, {0, 0, 0}), 2);
    EXPECT_EQ(ConvexBuilder::classifyPoint(plane, {0, 0, 1 + t * 0.5f}), 0);

    // The inner face x = 1 of the L: its plane is stored negated, so the face counts in front, with
    // everything reaching x < 1; the faces at x = 2 and y = 1 (x from 1 to 2) are behind.
    const CTestMesh l = numbered(lShape());
    const ConvexBuilder builder(l.vertices, l.polygons, l.flags);
    int split = -1;
    // The plane (-1, 0, 0, 1) is positive where x < 1. The comparison is exact, so the builder
    // must store it with this sign.
    for (std::size_t p = 0; p < builder.planes().size(); ++p)
        if (builder.planes()[p] == CVector4f(-1, 0, 0, 1))
            split = int(p);
    ASSERT_GE(split, 0);
    // The builder has already split the L, so the sides are summed over its pieces. In front are
    // the top, the bottom and the sides y = 0, x = 1, y = 2 and x = 0.
    int front = 0, back = 0;
    for (const JPtr<Mesh>& piece : builder.getPieces()) {
        int f, b;
        builder.countPlaneSides(*piece, split, f, b);
        front += f;
        back += b;
    }
    EXPECT_EQ(front, 6);
    EXPECT_EQ(back, 2);
}

TEST(ConvexBuilder, ToleranceGrowsWithTheMeshAndNeverShrinks)
{
    // The tolerance is one per process: the test puts it back for the tests after it.
    const float before = ConvexBuilder::tolerance;
    CTestMesh big, small;
    const float half = 300.0f;
    big.addBox({-half, -half, -half}, {half, half, half}, 0);
    small.addBox({1, 1, 1}, {2, 2, 2}, 0);
    ConvexBuilder(big.vertices, big.polygons, big.flags);
    const float radius = CVector3f(half, half, half).length();
    // Makes sure the big box really raises the tolerance: its corners are about 519.6 from the
    // centre, giving about 0.0052. These checks are EXPECT, not ASSERT, so a failure still reaches
    // the line that restores the value.
    EXPECT_GT(radius * 1e-5f, before);
    EXPECT_FLOAT_EQ(ConvexBuilder::tolerance, radius * 1e-5f);
    const float grown = ConvexBuilder::tolerance;
    ConvexBuilder(small.vertices, small.polygons, small.flags);
    EXPECT_EQ(ConvexBuilder::tolerance, grown);
    ConvexBuilder::tolerance = before;
}

TEST(ConvexBuilder, EachSplitPlaneSearchAdvancesTheVisitStamp)
{
    CTestMesh cube = numbered([] {
        CTestMesh m;
        m.addBox({1, 1, 1}, {2, 2, 2}, 0);
        return m;
    }());
    // Other tests advance the stamp too, so only the difference from this value means anything.
    const int before = ConvexBuilder::visitStamp;
    ConvexBuilder builder(cube.vertices, cube.polygons, cube.flags);
    EXPECT_EQ(ConvexBuilder::visitStamp, before + 1); // one search finds the cube convex
    const int next = builder.chooseSplitPlane(*builder.getPieces()[0]);
    EXPECT_EQ(next, -1);
    EXPECT_EQ(ConvexBuilder::visitStamp, before + 2);
}

TEST(ConvexBuilder, BadInputIsAnError)
{
    CTestMesh tiny;
    tiny.addBox({-1e-6f, -1e-6f, -1e-6f}, {1e-6f, 1e-6f, 1e-6f}, 0);
    EXPECT_THROW(ConvexBuilder(tiny.vertices, tiny.polygons, tiny.flags), std::invalid_argument);
    CTestMesh cube;
    cube.addBox({1, 1, 1}, {2, 2, 2}, 0);
    // Thirteen flags for twelve triangles.
    std::vector<uint32_t> tooMany = cube.flags;
    tooMany.push_back(0);
    EXPECT_THROW(ConvexBuilder(cube.vertices, cube.polygons, tooMany), std::invalid_argument);
    // Element 0 is the first triangle's corner count, so this replaces its first corner with an
    // index past the box's 8 vertices.
    cube.polygons[1] = 99;
    EXPECT_THROW(ConvexBuilder(cube.vertices, cube.polygons, cube.flags), std::invalid_argument);
}

TEST(ConvexBuilder, ALatticeOfTwentyThousandFacesComesApartCubeByCube)
{
    // 1700 unit cubes, half a unit apart: 20400 triangles on few distinct planes.
    CTestMesh lattice;
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 10; ++y)
            for (int z = 0; z < 17; ++z)
                lattice.addBox({x * 1.5f + 1, y * 1.5f + 1, z * 1.5f + 1}, {x * 1.5f + 2, y * 1.5f + 2, z * 1.5f + 2},
                               0);
    // Cube k gets the flags 12k to 12k + 11, so dividing a flag by 12 gives its cube, and equal
    // quotients for the smallest and largest flag place the whole piece in one cube.
    lattice = numbered(lattice);
    const ConvexBuilder builder(lattice.vertices, lattice.polygons, lattice.flags);
    const std::vector<std::set<uint32_t>> pieces = flagsOfPieces(builder);
    ASSERT_EQ(pieces.size(), 1700u);
    for (const auto& piece : pieces) {
        ASSERT_EQ(piece.size(), 12u);
        ASSERT_EQ(*piece.begin() / 12, *piece.rbegin() / 12); // one cube's faces
    }
}

TEST(ConvexBuilder, PiecesComeInTheOrderOfTheRecursiveSplit)
{
    for (const CTestMesh& m : {numbered(lShape()), numbered(tableMesh())}) {
        ConvexBuilder builder(m.vertices, m.polygons, m.flags);
        const std::vector<std::set<uint32_t>> pieces = flagsOfPieces(builder);
        ASSERT_GE(pieces.size(), 2u);
        // The same mesh, its faces given the builder's planes, split by recursion.
        std::vector<const ConvexBuilder::Face*> byFlag(m.polygonCount());
        for (const JPtr<Mesh>& piece : builder.getPieces())
            for (const ConvexBuilder::Face* f = piece->faces(); f; f = f->next)
                byFlag[f->attr.flags] = f;
        JPtr<Mesh> whole = meshOf(m);
        // The recursion needs each face's plane number and flipped flag, which meshOf does not
        // set. The flag finds the matching face in the builder's pieces, and those pointers hold
        // only while the builder lives.
        for (ConvexBuilder::Face* f = whole->faces(); f; f = f->next)
            f->attr = byFlag[f->attr.flags]->attr;
        std::vector<std::set<uint32_t>> expected;
        splitRecursively(builder, whole, expected);
        EXPECT_EQ(pieces, expected);
    }
}
