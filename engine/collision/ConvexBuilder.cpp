/*
 * Divides a polygon mesh into pieces until no face plane leaves faces on both of its sides. The
 * constructor does the whole job: it builds a linked mesh, gives each face an index into a shared
 * list of distinct planes, then passes the mesh to splitConvex. That loop asks chooseSplitPlane
 * for a plane and replaces the piece with its two halves, or stores it when there is none. Faces
 * are sorted to a side whole, never cut. The tolerance and the visit stamp are static, so builders
 * share them and must be constructed one at a time.
 */
#include "engine/collision/ConvexBuilder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

#include "engine/collision/PolygonList.h"

namespace Tk3D {

float ConvexBuilder::tolerance = 0.0f;
int ConvexBuilder::visitStamp = 0;

namespace {

constexpr float kNormalEpsilon = 1e-5f;

uint32_t floatBits(float f)
{
    // memcpy reads the representation without breaking the aliasing rules, as a pointer cast
    // would.
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

struct CPlaneHash {
    std::size_t operator()(const CVector4f& p) const
    {
        return floatBits(p.x) ^ floatBits(p.y) ^ floatBits(p.z) ^ floatBits(p.w);
    }
};

// p orders before q: a, b and c compared in turn with a margin of 1e-5, d with the tolerance.
bool planeBefore(const CVector4f& p, const CVector4f& q)
{
    const float pn[3] = {p.x, p.y, p.z}, qn[3] = {q.x, q.y, q.z};
    for (int k = 0; k < 3; ++k) {
        if (pn[k] < qn[k] - kNormalEpsilon)
            return true;
        if (pn[k] > qn[k] + kNormalEpsilon)
            return false;
    }
    return p.w < q.w - ConvexBuilder::tolerance;
}

struct CPlaneSame {
    // Equal means that neither orders first: with a tolerance of 0.002, d values 1.000 and 1.001
    // compare equal.
    bool operator()(const CVector4f& p, const CVector4f& q) const { return !planeBefore(p, q) && !planeBefore(q, p); }
};

// Negates the plane when its canonical form is the other orientation; true when it did.
bool canonicalise(CVector4f& plane)
{
    // Opposite faces on one plane must share an entry, so d decides the sign: (0, 0, 1, -2)
    // becomes (0, 0, -1, 2). When d is within the tolerance its sign is only noise, and the first
    // significant component of z, y, x decides instead.
    bool negate;
    if (plane.w < -ConvexBuilder::tolerance)
        negate = true;
    else if (plane.w >= ConvexBuilder::tolerance)
        negate = false;
    else if (std::abs(plane.z) >= kNormalEpsilon)
        negate = plane.z < 0;
    else if (std::abs(plane.y) >= kNormalEpsilon)
        negate = plane.y < 0;
    else if (std::abs(plane.x) >= kNormalEpsilon)
        negate = plane.x < 0;
    else
        negate = false;
    if (negate)
        plane = {-plane.x, -plane.y, -plane.z, -plane.w};
    return negate;
}

} // namespace

ConvexBuilder::ConvexBuilder(const std::vector<CVector3f>& vertices, const std::vector<int32_t>& polygons,
                             const std::vector<uint32_t>& flags)
    : m_vertices(vertices)
{
    float radius = 0;
    for (const CVector3f& v : m_vertices)
        radius = std::max(radius, v.length());
    // An empty vertex list leaves the radius at 0 and is rejected here too.
    if (!(radius > 1e-5f))
        throw std::invalid_argument("the mesh lies within 1e-5 of the origin");
    // Only ever raised here: a mesh of radius 200 sets 0.002, and a later one of radius 10 still
    // works with 0.002.
    tolerance = std::max(tolerance, radius * 1e-5f);

    if (m_vertices.size() >= std::size_t(INT32_MAX))
        throw std::invalid_argument("too many vertices for a convex decomposition");
    if (countPolygons(m_vertices.size(), polygons) < flags.size())
        throw std::invalid_argument("fewer polygons than face flags");
    JPtr<JConvMesh> mesh = makeJ<JConvMesh>();
    mesh->clear();
    for (std::size_t i = 0; i < m_vertices.size(); ++i)
        mesh->addVertex(int(i));
    // Polygons are stored as a count followed by that many vertex indices. One is read per flag,
    // so polygons beyond the last flag are ignored.
    std::size_t at = 0;
    for (uint32_t faceFlags : flags) {
        const int32_t n = polygons[at++];
        Face* face = mesh->beginFace();
        face->attr.flags = faceFlags;
        for (int32_t j = 0; j < n; ++j)
            mesh->addFaceVertex(polygons[at++]);
        mesh->endFace();
    }
    mesh->build();

    std::unordered_map<CVector4f, int, CPlaneHash, CPlaneSame> planeIndex;
    std::vector<int32_t> loop;
    for (Face* face = mesh->faces(); face; face = face->next) {
        // The loop from the end of the face's edge round to its start: P0, P1, P2 are the start of
        // the face's edge, its end and the end of the next edge.
        loop.clear();
        JConvMesh::forEachEdge(face, [&](const Edge* e) { loop.push_back(JConvMesh::endIn(e, face)->attr); });
        const CVector3f normal = polygonNormal(m_vertices, loop);
        CVector4f plane(normal.x, normal.y, normal.z, -normal.dot(m_vertices[std::size_t(loop.back())]));
        face->attr.flipped = canonicalise(plane);
        // -0 and +0 are one value: the hash must not tell them apart.
        plane = {plane.x + 0.0f, plane.y + 0.0f, plane.z + 0.0f, plane.w + 0.0f};
        auto [it, isNew] = planeIndex.try_emplace(plane, int(m_planes.size()));
        if (isNew)
            m_planes.push_back(plane);
        face->attr.plane = it->second;
    }
    // chooseSplitPlane advances the stamp before comparing, so no plane starts out as visited.
    m_stamps.assign(m_planes.size(), visitStamp);
    splitConvex(*this, mesh);
}

// The results are bits for classifyFace to combine: 0 on the plane, 1 in front, 2 behind, and so 3
// for a face that spans it.
int ConvexBuilder::classifyPoint(const CVector4f& plane, const CVector3f& point)
{
    const float s = plane.x * point.x + plane.y * point.y + plane.z * point.z + plane.w;
    if (s < -tolerance)
        return 2;
    if (s > tolerance)
        return 1;
    return 0;
}

int ConvexBuilder::classifyFace(const Face& face, const CVector4f& plane) const
{
    int sides = 0;
    JConvMesh::forEachEdge(&face, [&](const Edge* e) {
        sides |= classifyPoint(plane, m_vertices[std::size_t(JConvMesh::endIn(e, &face)->attr)]);
    });
    return sides;
}

void ConvexBuilder::countPlaneSides(const JConvMesh& mesh, int plane, int& front, int& back) const
{
    front = back = 0;
    const CVector4f& p = m_planes[std::size_t(plane)];
    for (const Face* g = mesh.faces(); g; g = g->next) {
        bool behind;
        // A face on the plane goes by its own orientation. In a convex piece with outward normals
        // it thus lands on the same side as all the others, leaving the opposite count at 0 and
        // the piece unsplit.
        if (g->attr.plane == plane)
            behind = !g->attr.flipped;
        else
            behind = classifyFace(*g, p) == 2;
        ++(behind ? back : front);
    }
}

int ConvexBuilder::chooseSplitPlane(const JConvMesh& mesh)
{
    // A new stamp makes every plane unvisited without clearing the array. The unsigned addition
    // avoids signed overflow.
    visitStamp = int(unsigned(visitStamp) + 1u);
    int choice = -1;
    int best = 0;
    for (const Face* g = mesh.faces(); g; g = g->next) {
        const int p = g->attr.plane;
        int& stamp = m_stamps[std::size_t(p)];
        if (stamp == visitStamp)
            continue;
        int front, back;
        countPlaneSides(mesh, p, front, back);
        // Both sides need a face, and the most even split wins: 4 against 5 beats 6 against 2.
        // Ties keep the plane found first.
        if (front && back && (choice < 0 || std::abs(front - back) < best)) {
            choice = p;
            best = std::abs(front - back);
        }
        stamp = visitStamp;
    }
    return choice;
}

void splitConvex(ConvexBuilder& builder, JPtr<ConvexBuilder::JConvMesh> mesh)
{
    using Mesh = ConvexBuilder::JConvMesh;
    // Pending pieces, the next to split on top: the front side of a split is finished before its
    // back side, as a recursion would.
    std::vector<JPtr<Mesh>> pending{std::move(mesh)};
    while (!pending.empty()) {
        JPtr<Mesh> piece = std::move(pending.back());
        pending.pop_back();
        if (piece->faceCount() == 0)
            throw std::logic_error("a piece without faces");
        const int plane = builder.chooseSplitPlane(*piece);
        if (plane < 0) {
            builder.m_pieces.push_back(piece);
            continue;
        }
        // The marks follow the same rule as countPlaneSides, so each half gets at least one face
        // and fewer than the piece had, which is why the loop ends.
        const CVector4f& p = builder.m_planes[std::size_t(plane)];
        for (ConvexBuilder::Face* g = piece->faces(); g; g = g->next) {
            // 1: front side (faces on, spanning or in front of the plane), 0: back side.
            const int side = g->attr.plane == plane ? (g->attr.flipped ? 1 : 2) : builder.classifyFace(*g, p);
            g->mark = side == 2 ? 0 : 1;
        }
        JPtr<Mesh> front = makeJ<Mesh>(*piece, true);
        // Both halves come from the same constructor call, so the marks are inverted to select the
        // remaining faces.
        for (ConvexBuilder::Face* g = piece->faces(); g; g = g->next)
            g->mark = g->mark ? 0 : 1;
        JPtr<Mesh> back = makeJ<Mesh>(*piece, true);
        piece.reset();
        pending.push_back(std::move(back));
        pending.push_back(std::move(front));
    }
}

} // namespace Tk3D
