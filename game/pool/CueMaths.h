// The cue's arithmetic, free of the world: the tip disc, the pull, the cue frame behind the ball,
// the two test rays that keep the cue out of cushions and balls with the elevation search over
// them, the cue's transform, the projection of the cue-tip mark, and the computer player's
// move-toward rule. The ray cast is a seam, so the search is tested without a physics world.
#pragma once

#include <functional>

#include "engine/core/Math.h"
#include "platform/newton/Newton.h"

namespace Tk3D {

inline constexpr float kMaxCueElevation = 1.0471976f; // 60 degrees
// The elevation search's resolution: a hundredth of a degree.
inline constexpr float kCueElevationStep = 0.00017453292f;
inline constexpr float kMinCueOffset = -0.002f, kMaxCueOffset = 0.5f;
// The cue offset after every strike.
inline constexpr float kRestingCueOffset = 0.15f;

// (tipX, tipY) brought back inside the disc of radius 0.999 when outside radius 0.999.
void clampCueTip(float& tipX, float& tipY);
// The cue offset after a pull of `mouseDeltaY`: offset + mouseDeltaY × 0.001 within -0.002..0.5.
float pullCueOffset(float offset, float mouseDeltaY);
// E pressed: a zoom beyond 0.6 (either sign) is saved and the camera zooms to 0.3; otherwise
// nothing is saved (savedZoom 0) and the zoom stays.
void beginTipZoom(float& zoom, float& savedZoom);
// E released: a saved zoom comes back and is forgotten.
void endTipZoom(float& zoom, float& savedZoom);

// The cue's frame at elevation e: RotationX(e) × RotationY(yaw) × Translation(ballPosition).
CMatrix cueFrame(float elevation, float yaw, const CVector3f& ballPosition);
// The cue tip's point in the cue frame, just off the ball's face: (tipX r, tipY r, -1.001 r).
CVector3f cueTipPoint(float tipX, float tipY, float ballRadius);

// A ray cast through the physics world between two points in physics units; true when it hits
// anything.
using CueRayCast = std::function<bool(const CVector3f& from, const CVector3f& to)>;
// The filter of the cue's ray casts: sets the bool that userData points at and ends the cast.
dFloat stopAtFirstHit(const NewtonBody* body, const dFloat* hitNormal, int collisionID, void* userData,
                      dFloat intersectParam);
// A CueRayCast through every body of `world` with stopAtFirstHit.
CueRayCast worldCueRayCast(const NewtonWorld* world);

// The test rays along the cue's underside, left then right, in physics units (scene × 100): from
// (tip + (∓0.004, -0.006, 0)) × frame to (tip + (∓0.022, -0.033, -1.6)) × frame.
struct CCueTestRay {
    CVector3f from, to;
};
CCueTestRay cueTestRay(bool right, const CVector3f& tip, const CMatrix& frame);
// Whether both rays are clear; the right one is not cast when the left one hit.
bool cueRaysClear(const CVector3f& tip, const CMatrix& frame, const CueRayCast& cast);

// The elevation search's result: the last elevation tested, its frame and how many were tested.
struct CCueElevation {
    float elevation = 0;
    CMatrix frame;
    int tested = 0;
};
// Raises the cue out of whatever its rays hit: a bisection between 2 × elevation - π/2 and π/2
// whose first trial is the elevation itself. A clear trial within kCueElevationStep of the
// elevation ends it (so a clear path tests one angle); so does an interval narrower than the step.
// Without any free angle the cue ends at most one step above a colliding one.
CCueElevation raiseCueClear(float elevation, float yaw, const CVector3f& ballPosition, const CVector3f& tip,
                            const CueRayCast& cast);

// The cue model's transform: Scaling(length) × Translation(tipX r, tipY r, -(cueOffset + r)) × frame.
CMatrix cueTransform(float cueLength, float tipX, float tipY, float cueOffset, float ballRadius, const CMatrix& frame);
// The rotation that turns the cue's axis (0, 0, 1) onto the aim point p of the ball's face: rows
// normalise(Z × p), ... as the mark's projection needs; the identity when p lies on the axis.
CMatrix cueTipBasis(float tipX, float tipY);
// The projection of the cue-tip mark onto the ball model whose world transform is `ballModelWorld`:
// ballModelWorld × inverse(basis × frame) × Scaling(40, 40, -0.5 / r) × Translation(0.5, 0.5, 0.5).
CMatrix cueTipAimMatrix(const CMatrix& ballModelWorld, float tipX, float tipY, const CMatrix& frame, float ballRadius);

// Moves v toward its goal, d = goal - v, by at most `step`; the last small move lands on the goal
// exactly. Returns true only when v was set to the goal (|d| below 0.000001).
bool moveToward(float& v, float goal, float d, float step);

} // namespace Tk3D
