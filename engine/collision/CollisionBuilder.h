// Collision data from a polygon mesh: the mesh is decomposed into convex face patches, each patch
// becomes one hull (its vertices, their mean and the face flags of its first face) with a box, the
// boxes are arranged in a binary tree, and everything is written as a collision data block, the
// format CCollisionGeometry::read reads back into the same arrays.
//
// Input: vertex positions; a polygon list (per polygon its corner count n, then n vertex indices
// in loop order); one face flags word per polygon.
// - An empty polygon list builds nothing (no arrays, an empty block).
// - A malformed list, an index that names no vertex, a coordinate that is not finite, a flag count
//   that differs from the polygon count, or a mesh none of whose polygons bounds an area throws
//   std::invalid_argument naming the fault. Polygons without an area (fewer than three distinct
//   corners, a corner repeated, all corners on one line) are left out; the others are built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/bytes/ByteWriter.h"
#include "engine/collision/CollisionGeometry.h"
#include "engine/core/Math.h"

namespace Tk3D {

// The arrays of collision data as the builder fills them. Nodes point into these vectors, so the
// arrays are not copied.
struct CCollisionBuild {
    std::vector<CCollisionConvex> convexes;
    // One leaf per hull, first in hull order, then as the tree's partition left them.
    std::vector<CCollisionNode> leaves;
    // Inner-node storage: C - 1 nodes for C >= 2 hulls, taken in order by buildBBoxTree.
    std::vector<CCollisionNode> inner;
    std::size_t innerUsed = 0;
    const CCollisionNode* root = nullptr;

    CCollisionBuild() = default;
    CCollisionBuild(const CCollisionBuild&) = delete;
    CCollisionBuild& operator=(const CCollisionBuild&) = delete;
};

// Fills `out` from the mesh; false (and `out` empty) for an empty polygon list.
bool buildCollisionArrays(const std::vector<CVector3f>& vertices, const std::vector<int32_t>& polygons,
                          const std::vector<uint32_t>& flags, CCollisionBuild& out);

// The inner node over `count` (at least 2) leaves from `firstLeaf` on, taken from the inner-node
// storage with the nodes under it, in pre-order. The range is partitioned in place at the centre
// of its box, on the axis whose maximum-corner coordinate is largest; a partition that leaves one
// side empty splits the range in halves instead. Throws std::logic_error when count is below 2 or
// the storage is used up.
CCollisionNode* buildBBoxTree(CCollisionBuild& data, std::size_t count, std::size_t firstLeaf);

// Writes the arrays as a collision data block.
void writeCollisionBlock(const CCollisionBuild& data, CByteWriter& out);

// The collision data block of the mesh (empty for an empty polygon list).
std::vector<uint8_t> buildCollisionBlock(const std::vector<CVector3f>& vertices, const std::vector<int32_t>& polygons,
                                         const std::vector<uint32_t>& flags);

} // namespace Tk3D
