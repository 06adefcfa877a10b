// Processor skinning: writes the deformed copy of a mesh's vertices, each moved by the bones that
// influence it. This is the per-frame work of meshes whose blending the device cannot do.
//
//   updateSkinnedMesh(info, matrices, normalMatrices, sourceVertices, targetVertices);
//
// Contracts:
// - `source` and `target` hold info.vertexCount() vertices of the layout info.fvf(), whose
//   position must be an untransformed xyz (std::invalid_argument otherwise); they must not
//   overlap. `target` is only written, each byte once, so it may be write-only memory.
// - boneTransforms holds info.boneCount() matrices; normalTransforms as many, or null to use the
//   bone transforms for normals too.
// - Position: the sum over the vertex's influences of weight x (position x bone matrix), the
//   position taken as a point of an affine transform (the fourth column is not read). Normal (when
//   the layout has one): the same sum with the upper 3x3 of the normal matrices, not renormalised.
//   Every other byte of the vertex is copied. A vertex without influences gets position and normal
//   zero. The minimum influence of `info` does not apply here.
#pragma once

#include "engine/core/Math.h"
#include "platform/d3dx_skin/SkinInfo.h"

namespace Tk3D {

void updateSkinnedMesh(const CSkinInfo& info, const CMatrix* boneTransforms, const CMatrix* normalTransforms,
                       const void* source, void* target);

} // namespace Tk3D
