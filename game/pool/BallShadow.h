// The soft shadow square under each ball: its size from the ball's height over the cloth, and its
// four corners with texture coordinates, written straight into a block of the shared vertex buffer
// (the device half draws them: game/world/TableOverlays_win.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/JClass.h"
#include "engine/core/Math.h"

namespace Tk3D {

class JBall;

// One corner of a shadow square: position (scene units) and texture coordinates; 20 bytes, the
// vertex format XYZ | TEX1.
struct CShadowVertex {
    float x, y, z;
    float u, v;
};
static_assert(sizeof(CShadowVertex) == 20);

namespace BallShadow {
constexpr float kHeight = 0.001f; // of the squares over the cloth (the table's plane y = 0)
constexpr uint32_t kVerticesPerBall = 4;
} // namespace BallShadow

// The side of the shadow square of a ball of `radius` whose centre is at height `y`: 4 radii when
// it rests on the cloth (y = radius), shrinking linearly to 0 at two radii above or below that.
// 0 for a radius that is not positive and for a height that is not a number.
float ballShadowSide(float y, float radius);

// The four corners of the shadow of a ball centred at `centre`, at kHeight, in the order the quad
// indices expect: (+x, -z) (-x, -z) (-x, +z) (+x, +z) with (u, v) (1, 0) (0, 0) (0, 1) (1, 1).
void writeBallShadow(const CVector3f& centre, float radius, CShadowVertex* out);

// The shadows of `balls` in list order, kVerticesPerBall corners each, at each ball's position as
// JBall::getPosition gives it (the simulated position during a trial shot, not the node's).
void writeBallShadows(const std::vector<JPtr<JBall>>& balls, float radius, CShadowVertex* out);

} // namespace Tk3D
