// Collision data built from a polygon mesh and handed on as mapped memory: the block is written
// into a memory stream block, which becomes the data's block; the data reads it back into the
// built arrays when it next validates. See CollisionBuilder.h for the input and its errors.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/collision/CollisionObject.h"

namespace Tk3D {

// New collision data over the mesh's block, or null for an empty polygon list.
JPtr<JCollisionObject::JData> buildCollisionData(const std::vector<CVector3f>& vertices,
                                                 const std::vector<int32_t>& polygons,
                                                 const std::vector<uint32_t>& flags);

} // namespace Tk3D
