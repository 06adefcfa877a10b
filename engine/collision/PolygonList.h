// Polygon lists of the collision data builder: per polygon its corner count n, then n vertex
// indices in loop order, polygons one after another. The checks here are the only place where such
// a list from outside is trusted; everything after them relies on what they establish.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/Math.h"

namespace Tk3D {

// The number of polygons in the list. Throws std::invalid_argument, naming the polygon, when a
// count is below 1 or runs past the end of the list, or an index names no vertex.
std::size_t countPolygons(std::size_t vertexCount, std::span<const int32_t> polygons);

// A mesh from outside made fit for decomposition: every vertex finite, one flag per polygon, each
// polygon a simple loop with an area. Throws std::invalid_argument (naming the vertex or polygon)
// for a malformed list, an index that names no vertex, a vertex that is not finite, or a flag count
// that differs from the polygon count. Polygons that bound no area (fewer than three distinct
// corners, a corner repeated, all corners on one line) are left out together with their flags;
// the number left out is returned.
std::size_t prepareCollisionMesh(const std::vector<CVector3f>& vertices, std::vector<int32_t>& polygons,
                                 std::vector<uint32_t>& flags);

// The unit normal of a polygon from three consecutive corners (the first three of its loop), or
// by Newell's method when those three lie on one line; zero when the polygon bounds no area.
CVector3f polygonNormal(const std::vector<CVector3f>& vertices, std::span<const int32_t> corners);

} // namespace Tk3D
