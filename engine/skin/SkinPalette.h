// The matrices that move one bone's vertices into camera space, where skinned meshes are drawn.
#pragma once

#include "engine/core/Math.h"

namespace Tk3D {

// offset x toCamera: the bone's offset matrix (the inverse of its bind matrix) followed by the
// to-camera matrix of the node that places the bone. A null toCamera is the identity (the camera's
// own frame places the bone).
CMatrix skinningMatrix(const CMatrix& offset, const CMatrix* toCamera);

// The inverse transpose of skinningMatrix, for normals: the transpose of fromCamera x bind, where
// fromCamera (the inverse of toCamera) is null for the identity.
CMatrix skinningNormalMatrix(const CMatrix& bind, const CMatrix* fromCamera);

} // namespace Tk3D
