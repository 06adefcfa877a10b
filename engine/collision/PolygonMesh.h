// A small polygon mesh, the mesh of a box, and clipping of a mesh against a plane. Clipping a box
// mesh by several planes in turn leaves the convex part of the box inside all of them.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Bounds.h"

namespace Tk3D {

struct PolygonMesh {
    // Closes each polygon in `indices`.
    static constexpr uint32_t kTerminator = 0xFFFFFFFF;

    std::vector<CVector3f> points;
    // Convex planar polygons one after another, each a run of point indices closed by kTerminator.
    std::vector<uint32_t> indices;
};

// Replaces `out` with the 8 corners and 6 quads of the box. Corner k takes x from the max corner
// when bit 0 of k is set, y when bit 1 is set, z when bit 2 is set.
void makeBoxPolygonMesh(const CVector3f& boxMin, const CVector3f& boxMax, PolygonMesh& out);
inline void makeBoxPolygonMesh(const CBoundingBoxf& box, PolygonMesh& out)
{
    makeBoxPolygonMesh(box.min, box.max, out);
}

// `out` receives the part of `in` where a·x + b·y + c·z + d >= 0. Each cut edge yields one new point
// shared by both polygons on it; the cut itself is left open. A point index that does not name a
// point of `in` throws std::out_of_range.
// A point at distance 0 is kept and does not split its edges. An index list that does not end with
// a terminator gives the kept points and no polygons.
void clipMeshByPlane(const PolygonMesh& in, const CVector4f& plane, PolygonMesh& out);

// The same routine under the name the terrain and decal code use for it.
inline constexpr auto& clipPolygons = clipMeshByPlane;

} // namespace Tk3D
