// Queries of a solid tree: the leaf value at a point, and where a segment first passes from one
// leaf value to another.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/modelgroup/ModelGroupFormat.h"

namespace Tk3D {

using CSolidTree = std::vector<CSolidNodeRecord>; // node 0 is the root

// The leaf value of the cell holding p; 0 for an empty tree.
uint32_t solidValueAt(const CSolidTree& tree, const CVector3f& p);

// The leaf value at p1. When the leaf value changes along p0..p1, `hit` is set and `hitPoint`
// receives the crossing point where the segment enters a solid leaf from empty space, or p0 when
// it starts inside a solid leaf and leaves it. Segments shorter than 1e-6 answer 0 and no hit.
uint32_t intersectSolidSegment(const CSolidTree& tree, const CVector3f& p0, const CVector3f& p1, bool* hit,
                               CVector3f* hitPoint);

} // namespace Tk3D
