// Convex decomposition of a polygon mesh into face patches: the polygons go into a winged-edge
// mesh, every face gets a canonical plane, and the mesh is split along face planes until no plane
// of a piece's own faces has faces of the piece on both of its sides. A split never cuts a face; it
// only shares whole faces out between its two sides.
//
// Contracts:
// - The polygon list must already suit a winged-edge mesh (WERefiner::refine); the builder reads as
//   many polygons as there are face flags. A list that is too short, an index that names no
//   vertex, or polygons that break the edge rules throw std::invalid_argument, as does a mesh that
//   lies within 1e-5 of the origin.
// - Pieces come out in the order of the recursive split (the front side of each split before its
//   back side); the split runs on an explicit stack, so its depth is not bounded by the call stack.
// - tolerance and visitStamp are one per process and shared by every builder: tolerance only grows
//   (each builder raises it to 1e-5 times its mesh radius), visitStamp counts split-plane searches.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/collision/WingedEdge.h"
#include "engine/core/JClass.h"
#include "engine/core/Math.h"

namespace Tk3D {

class ConvexBuilder {
public:
    // The index of the vertex in the builder's vertex array.
    using VAttr = int;
    struct FAttr {
        int plane = 0;        // index into planes()
        uint32_t flags = 0;   // the polygon's face flags
        bool flipped = false; // the face's own plane is the negation of the stored plane
    };
    class JConvMesh : public WingedEdge::WEMesh<VAttr, WingedEdge::CEmpty, FAttr, JClass> {
    public:
        using WEMesh::WEMesh;
        JConvMesh() = default;
        ~JConvMesh() override = default;
    };
    using Face = JConvMesh::WEFace;
    using Vertex = JConvMesh::WEVertex;
    using Edge = JConvMesh::WEEdge;

    static float tolerance;
    static int visitStamp;

    ConvexBuilder(const std::vector<CVector3f>& vertices, const std::vector<int32_t>& polygons,
                  const std::vector<uint32_t>& flags);

    const std::vector<CVector3f>& getVertices() const { return m_vertices; }
    // Planes as (a, b, c, d) with a*x + b*y + c*z + d = 0.
    const std::vector<CVector4f>& planes() const { return m_planes; }
    const std::vector<JPtr<JConvMesh>>& getPieces() const { return m_pieces; }

    // 1 in front of the plane, 2 behind it, 0 within the tolerance of it.
    static int classifyPoint(const CVector4f& plane, const CVector3f& point);
    // The faces of the mesh in front of and behind plane `plane` (see the source for the rule).
    void countPlaneSides(const JConvMesh& mesh, int plane, int& front, int& back) const;
    // The plane that divides the mesh's faces most evenly, or -1 when none has faces on both sides.
    int chooseSplitPlane(const JConvMesh& mesh);

private:
    friend void splitConvex(ConvexBuilder& builder, JPtr<JConvMesh> mesh);
    // The OR of the classifications of the face's corners.
    int classifyFace(const Face& face, const CVector4f& plane) const;

    std::vector<CVector3f> m_vertices;
    std::vector<CVector4f> m_planes;
    std::vector<int> m_stamps;
    std::vector<JPtr<JConvMesh>> m_pieces;
};

// Splits the mesh until every piece is convex, appending the pieces to the builder's list.
void splitConvex(ConvexBuilder& builder, JPtr<ConvexBuilder::JConvMesh> mesh);

} // namespace Tk3D
