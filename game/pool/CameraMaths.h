// The orbit camera's arithmetic, free of the world: angle wrapping, the frame's effective mode,
// the limits of pitch and yaw, the follow camera's push toward moving balls, the top view's
// distance and the camera group's transform. JWorld's frame update feeds these its fields.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Bounds.h"

namespace Tk3D {

// Camera modes: behind the cue, top view, free orbit around the centre pointer, and (only as a
// frame's effective mode) following the moving balls.
inline constexpr int32_t kCameraBehindCue = 0, kCameraTopView = 1, kCameraFreeOrbit = 2, kCameraFollow = 3;
inline constexpr float kMinZoom = 0.3f, kMaxZoom = 4.5f;
// The game camera's vertical field of view.
inline constexpr float kCameraFieldOfView = 0.610865f;
// The zoom and pitch of a match's first view, behind the cue ball at the break.
inline constexpr float kMatchCameraZoom = 2.0f, kMatchCameraPitch = 0.791f;

// a modulo 2π, moved into -π..π.
float wrapAngle(float a);

// The mode the camera takes this frame. Mode 0 turns into 2 in state 6, stays 0 in state 2 (where
// the cue follows the camera) and follows the balls in every other state; other modes stay.
int32_t effectiveCameraMode(int32_t cameraMode, int32_t state);
// RotationX(pitch) × RotationY(yaw).
CMatrix cameraOrientationOf(float pitch, float yaw);

// The lowest pitch at a zoom (the camera rises as it moves away): 0.05 + 0.05 × zoom.
float cameraPitchFloor(float zoom);
// Pitch clamped to [cameraPitchFloor(zoom), π/2].
float limitCameraPitch(float pitch, float zoom);
// Yaw modulo 2π (the sign is kept, as fmod keeps it).
float limitCameraYaw(float yaw);
float clampZoom(float zoom);

// The follow camera. Points the camera should keep in view: a moving ball adds its position and
// that position plus a quarter of its scene velocity; `physicsVelocity` is in physics units (×100).
// A ball no faster than 0.001 scene units per second adds nothing.
void addMovingBallPoints(std::vector<CVector3f>& points, const CVector3f& position, const CVector3f& physicsVelocity);
// The push M away from the view volume's walls: for every world-space plane (normal inwards) and
// every point at signed distance s below 0.5, M -= (0.5 - s)² × normal. Zero without points.
CVector3f followCameraPush(const std::vector<CVector4f>& worldPlanes, const std::vector<CVector3f>& points);
// The zoom after the push: zoom - (viewDirection · push) × 0.001 × frameMs, kept in 0.3..4.5.
// viewDirection need not be unit length.
float followCameraZoom(float zoom, const CVector3f& viewDirection, const CVector3f& push, float frameMs);
// The target the push slides the camera to: target + (M.x, 0, M.z) × frameMs × 0.0012. The caller
// takes it only where a ball may stand.
CVector3f followCameraTarget(const CVector3f& target, const CVector3f& push, float frameMs);

// The top view's orientation, RotationZ(π/2) × RotationX(π/2): from above, looking down, with the
// table's z axis across the view.
const CMatrix& topViewOrientation();
// The top view's distance term (negative: behind the target): 1.05 × min(a, b), with t the tangent
// of half the vertical field of view, a = -depth / 2 / (1.3333334 × t), b = -width / 2 / t, depth
// and width the table box's extents along z and x.
float topViewDistance(const CBoundingBoxf& tableBox, float fieldOfView);

// What the camera group's transform is built from.
struct CCameraPose {
    float lookYaw = 0;
    float lookPitch = 0;
    float distance = 0; // along the view axis: -zoom, or the top view's distance term
    CMatrix orientation;
    CVector3f target;
};
// The pose of an effective mode: the top view looks down on the origin from topViewDistance with
// no look-around; every other mode orbits (target.x, 2r, target.z) at distance zoom.
CCameraPose cameraPoseFor(int32_t effectiveMode, float lookYaw, float lookPitch, float zoom, const CMatrix& orientation,
                          const CVector3f& target, float ballRadius, const CBoundingBoxf& tableBox, float fieldOfView);
// RotationY(lookYaw) × RotationX(lookPitch) × Translation(0, 0, distance) × orientation ×
// Translation(target).
CMatrix cameraGroupTransform(const CCameraPose& pose);

// What a view shows beyond the point it orbits: of the lines of sight through the part of a
// window of that aspect above the target's place, the share that meets the cloth (the top of
// clothBox, inside its x and z extent) and the share that passes the table (looks up, or meets
// the height of tableBox's top outside its x and z extent).
struct CViewCloth {
    float cloth = 0;
    float room = 0;
};
CViewCloth viewClothShare(const CCameraPose& pose, float fieldOfView, float aspect, const CBoundingBoxf& clothBox,
                          const CBoundingBoxf& tableBox);
// True when `point` shows inside a window of that aspect, in front of the camera.
bool viewShows(const CCameraPose& pose, float fieldOfView, float aspect, const CVector3f& point);

// A turn's first view runs along a cushion when the cue ball lies within kCushionNear of it and
// the view turns no more than kAlongCushion from it: beyond that cushion, from the cue ball up,
// the view shows the room around the table.
inline constexpr float kCushionNear = 0.2f;
inline constexpr float kAlongCushion = 0.5236f; // 30 degrees
bool viewRunsAlongCushion(const CVector3f& cueBall, float yaw, const CBoundingBoxf& clothBox);
// The steepest a turn's first view looks down on its own: the cue behind the cue ball is still
// seen from its side, not from straight above.
inline constexpr float kTurnViewMaxPitch = 1.2f;

// The pitch of a turn's first view behind the cue ball (`pose`: the view at `pitch` and `yaw`,
// orbiting the cue ball). Only a view that runs along a cushion may change: where it shows less
// than half cloth beyond the cue ball, or less cloth than room, it looks down more steeply, to
// the lowest pitch up to kTurnViewMaxPitch that keeps `aimedAt` in view and shows at least half
// cloth, more than room; else to the one of those pitches showing the most cloth over room, if
// that beats the pitch given. Any other view keeps its pitch: aiming across the table at a ball in
// a far corner, the room beyond that corner is where the player looks.
float turnViewPitch(float pitch, float yaw, const CCameraPose& pose, const CVector3f& aimedAt, float fieldOfView,
                    float aspect, const CBoundingBoxf& clothBox, const CBoundingBoxf& tableBox);

} // namespace Tk3D
