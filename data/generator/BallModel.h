// The ball model: a sphere of radius 1 (the game scales it by the ball radius) with smooth normals
// and texture coordinates of an equirectangular image: u runs once around the vertical axis from
// +x towards +z, v from the top pole (0) to the bottom pole (1). Ball images are painted for the
// same mapping (BallImages.h).
#pragma once

#include "data/generator/MeshData.h"

namespace Tk3D::PoolData {

CMesh buildBallSphere(int rings = 24, int segments = 48);

// The point of the unit sphere that texture coordinates (u, v) show.
CVector3f spherePointAt(float u, float v);

} // namespace Tk3D::PoolData
