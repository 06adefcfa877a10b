// The device's world transform, set through the engine's record of which frame it holds, so that
// drawing code skips SetTransform when the same frame is drawn again (engine/core/WorldTransform.h).
#pragma once

#include "engine/core/Math.h"

namespace Tk3D {

class JNode;

// Sets D3DTS_WORLD to `matrix`, which belongs to no frame. Null sets the identity, which is the
// to-camera matrix of the active camera's own frame, and records that frame.
void setWorldMatrix(const CMatrix* matrix);

// Sets D3DTS_WORLD to the to-camera matrix of the frame that places `node` (null: world space)
// unless the record already names that frame, and records it.
void setWorldTransformOfNode(JNode* node);

} // namespace Tk3D
