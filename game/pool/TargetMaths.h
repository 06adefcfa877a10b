// The arithmetic of the table's markers, of picking targets with the mouse and of ball in hand,
// free of the world: marker transforms at a pulse value, which target ball the goal arrow marks,
// the pick ray, the picked ball and pocket, and the limits of the ball-in-hand modes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Bounds.h"

namespace Tk3D {

// Marker transforms at pulse p (0..1) for balls of radius r.
// The disc under a ball in hand: Scaling((p + 1) r) × Translation(ball).
CMatrix ballMoverTransform(float pulse, float ballRadius, const CVector3f& ball);
// The goal arrow, bobbing from 3 radii (p = 0) to 1.02 radii (p = 1) above the ball's centre:
// Scaling(1.5 r) × Translation(x, y + (3 - 1.98 p) r, z).
CMatrix goalArrowTransform(float pulse, float ballRadius, const CVector3f& ball);
// The pocket arrow over the middle of the pocket's box at the table's top height:
// Scaling(0.075) × Translation(c.x, tableTop + (2 - 1.98 p) × 0.05, c.z).
CMatrix pocketArrowTransform(float pulse, const CBoundingBoxf& pocketBox, float tableTop);
// Which of `count` target balls the goal arrow marks: the arrow moves on every 3000 ms since the
// pulse started (the engine's millisecond clock may wrap). Empty when no target ball is in play.
std::optional<size_t> goalArrowEntry(uint32_t engineTime, int32_t pulseStartTime, size_t count);

// The pick ray through the mouse at (mx, my) in -1..1 (y up): the points at the near and far plane
// values n and f, brought back through inverse(projection) × cameraWorld. False (and the ray
// untouched) when the projection cannot be inverted.
struct CPickRay {
    CVector3f start, end; // on the near and the far plane
};
bool makePickRay(float mx, float my, float nearPlane, float farPlane, const CMatrix& projection,
                 const CMatrix& cameraWorld, CPickRay& ray);
// The ball the ray picks: among the spheres (centre, radius r) that touch the segment, the one
// whose centre is nearest the ray's start (the first on a tie). Empty when none touches.
std::optional<size_t> pickBall(const std::vector<CVector3f>& centres, float ballRadius, const CPickRay& ray);
// The pocket the ray picks: each box with its top raised to the table's top is crossed by the
// segment; the smallest crossing fraction wins (the first on a tie). Empty when none is crossed.
std::optional<size_t> pickPocket(const std::vector<CBoundingBoxf>& pocketBoxes, float tableTop, const CPickRay& ray);

// Ball in hand. Mode 2 keeps the cue ball at or behind the "front" mark (z no greater than the
// mark's); mode 3 also keeps it within kBallInHandReach of the mark. The position the ball must
// move to, or empty when q is within the mode's limits (other modes have none).
inline constexpr float kBallInHandReach = 0.292f;
std::optional<CVector3f> ballInHandLimit(int32_t mode, const CVector3f& q, const CVector3f& front);
// Where a mouse move of (dx, dy) takes a ball in hand at q: in the top view (dy, 0, dx), else
// (dx, 0, -dy) turned by the camera's yaw, each × 0.001; the height is always r.
CVector3f ballInHandMove(const CVector3f& q, float dx, float dy, bool topView, float cameraYaw, float ballRadius);

// Whether one vertical ray sample of the cloth under a ball counts as flat cloth: the ray hit
// (0 <= hitParam <= 1) and the normal is within 0.001 of straight up (a slope below about 2.6°).
bool isFlatClothSample(float hitParam, float normalY);

// The special-action line's index after `tabs` presses over `count` entries: one step past either
// end wraps to the other end.
int32_t wrapActionIndex(int32_t index, int32_t tabs, int32_t count);

} // namespace Tk3D
