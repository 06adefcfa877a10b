// The pairwise collision query between two placed collision geometries: both box trees are walked
// together, overlapping leaf pairs are tested hull against hull, and every intersecting pair is
// recorded in the caller's query context.
#pragma once

#include <cstdint>

#include "engine/collision/CollisionContext.h"
#include "engine/collision/CollisionGeometry.h"
#include "engine/core/Math.h"

namespace Tk3D {

// One side of a query: the object the records name, its geometry, and its world matrix as of its
// last validation (used for the contact details).
struct CCollisionSide {
    JCollisionObject* object = nullptr;
    const CCollisionGeometry* geometry = nullptr;
    CMatrix world;
};

// The bitwise or of (mask of hull A & mask of hull B) over the intersecting hull pairs, 0 when none
// intersects or either geometry is empty. `bToA` maps B's model coordinates into A's. Appends one
// record per intersecting pair to ctx.results.
uint32_t collideGeometry(collisionQueryContext& ctx, const CCollisionSide& a, const CCollisionSide& b,
                         const CMatrix& bToA);

} // namespace Tk3D
