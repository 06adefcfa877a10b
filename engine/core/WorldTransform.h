// The frame node whose to-camera matrix is loaded as the device's world transform, so drawing
// code can skip SetTransform when the same frame is drawn twice in a row. Null means world space.
#pragma once

#include <cstdint>

namespace Tk3D {

inline const void* const kNoWorldTransformOwner = reinterpret_cast<const void*>(~uintptr_t(0));

const void* getWorldTransformOwner();
void setWorldTransformOwner(const void* owner);

} // namespace Tk3D
