// The physics layer's contact tolerance, for callers that judge bodies' positions as the layer does.
#pragma once

namespace Tk3D::Physics {

// Surfaces closer than this (in the world's units) count as touching, and a step pushes the bodies
// of the contacts it found apart down to this overlap.
constexpr float kContactSlop = 0.01f;

} // namespace Tk3D::Physics
