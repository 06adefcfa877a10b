// The footprint of a fake shadow: the ground under the parallelogram c ± u ± v (terrain space),
// cut to it and textured across it, rebuilt every frame. Portable: the device half copies the
// vertices and indices into the shared dynamic buffers.
//
// Contracts:
// - u and v are flattened (y = 0) and both scaled by the sine of the angle between them; a
//   footprint whose axis then has a squared length of 0.01 or less, or whose values are not
//   finite, is empty (makeShadowFootprint answers false).
// - Texture coordinates run from 0 at c + u (c + v) through 0.5 at c to 1 at c − u (c − v).
// - Vertices lie kDecalLift above the ground, raised by 2^-18 of their distance from the origin.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Math.h"

namespace Tk3D::Terrain {

// XYZ | TEX1.
struct CShadowVertex {
    CVector3f position;
    float u = 0, v = 0;
};
static_assert(sizeof(CShadowVertex) == 20);

bool makeShadowFootprint(CVector3f centre, CVector3f u, CVector3f v, std::vector<CShadowVertex>& vertices,
                         std::vector<uint16_t>& indices);

} // namespace Tk3D::Terrain
