/*
 * Computes the cue's placement and limits without keeping state; some functions change the tip,
 * zoom or value passed by reference. cueFrame sets up axes at the ball, tilted and turned with the
 * cue. raiseCueClear builds such frames at trial elevations and asks cueRaysClear about each,
 * which casts through whatever function it is given, such as the one from worldCueRayCast.
 * cueTransform and cueTipAimMatrix take a finished frame to place the cue model and its mark.
 */
#include "game/pool/CueMaths.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Tk3D {

void clampCueTip(float& tipX, float& tipY)
{
    const float squared = tipX * tipX + tipY * tipY;
    // 0.998001 is 0.999 squared, so the root is taken only when needed and is never zero: (3, 4)
    // becomes (0.5994, 0.7992).
    if (squared > 0.998001f) {
        const float k = 0.999f / std::sqrt(squared);
        tipX *= k;
        tipY *= k;
    }
}

float pullCueOffset(float offset, float mouseDeltaY)
{
    return std::clamp(offset + mouseDeltaY * 0.001f, kMinCueOffset, kMaxCueOffset);
}

void beginTipZoom(float& zoom, float& savedZoom)
{
    if (std::fabs(zoom) > 0.6f) {
        savedZoom = zoom;
        zoom = 0.3f;
    } else {
        // Zero can mean "nothing saved" because a saved zoom is always larger than 0.6 in size.
        savedZoom = 0;
    }
}

void endTipZoom(float& zoom, float& savedZoom)
{
    if (savedZoom != 0) {
        zoom = savedZoom;
        savedZoom = 0;
    }
}

CMatrix cueFrame(float elevation, float yaw, const CVector3f& ballPosition)
{
    return CMatrix::rotationX(elevation) * CMatrix::rotationY(yaw) *
           CMatrix::translation(ballPosition.x, ballPosition.y, ballPosition.z);
}

CVector3f cueTipPoint(float tipX, float tipY, float ballRadius)
{
    return {tipX * ballRadius, tipY * ballRadius, -1.001f * ballRadius};
}

dFloat stopAtFirstHit(const NewtonBody*, const dFloat*, int, void* userData, dFloat)
{
    *static_cast<bool*>(userData) = true;
    return 0;
}

CueRayCast worldCueRayCast(const NewtonWorld* world)
{
    // The returned function holds only the pointer, so the world must outlive it.
    return [world](const CVector3f& from, const CVector3f& to) {
        bool hit = false;
        const float p0[3] = {from.x, from.y, from.z}, p1[3] = {to.x, to.y, to.z};
        NewtonWorldRayCast(world, p0, p1, stopAtFirstHit, &hit, nullptr);
        return hit;
    };
}

CCueTestRay cueTestRay(bool right, const CVector3f& tip, const CMatrix& frame)
{
    const float side = right ? 1.0f : -1.0f;
    const CVector3f from = frame.transformCoord(tip + CVector3f(side * 0.004f, -0.006f, 0));
    const CVector3f to = frame.transformCoord(tip + CVector3f(side * 0.022f, -0.033f, -1.6f));
    // The frame is in scene units, so scaling has to follow the transform; otherwise the ball's
    // position would stay unscaled.
    return {from * 100.0f, to * 100.0f};
}

bool cueRaysClear(const CVector3f& tip, const CMatrix& frame, const CueRayCast& cast)
{
    for (bool right : {false, true}) {
        const CCueTestRay ray = cueTestRay(right, tip, frame);
        if (cast(ray.from, ray.to))
            return false;
    }
    return true;
}

CCueElevation raiseCueClear(float elevation, float yaw, const CVector3f& ballPosition, const CVector3f& tip,
                            const CueRayCast& cast)
{
    CCueElevation result;
    // This lower bound puts the first midpoint on the elevation: 0.2 gives -1.3708 + 0.2 = -1.1708
    // and a middle of 0.2. If that is blocked, lo becomes 0.2, the next trial is about 0.885, and
    // the search ends after at most 14 trials.
    float lo = 2 * elevation - 1.5707964f, hi = 1.5707964f;
    for (;;) {
        const float e = (lo + hi) / 2;
        result.elevation = e;
        result.frame = cueFrame(e, yaw, ballPosition);
        ++result.tested;
        if (!cueRaysClear(tip, result.frame, cast)) {
            lo = e;
        } else {
            hi = e;
            if (std::fabs(e - elevation) <= kCueElevationStep)
                break;
        }
        if (lo + kCueElevationStep >= hi)
            break;
    }
    return result;
}

CMatrix cueTransform(float cueLength, float tipX, float tipY, float cueOffset, float ballRadius, const CMatrix& frame)
{
    return CMatrix::scaling(cueLength, cueLength, cueLength) *
           CMatrix::translation(tipX * ballRadius, tipY * ballRadius, -(cueOffset + ballRadius)) * frame;
}

CMatrix cueTipBasis(float tipX, float tipY)
{
    // The max keeps the root real for a tip outside the unit disc.
    const CVector3f p(tipX, tipY, -std::sqrt(std::max(0.0f, 1 - tipX * tipX - tipY * tipY)));
    const CVector3f z(0, 0, 1);
    const CVector3f axis = z.cross(p);
    if (std::fabs(axis.x) <= FLT_EPSILON && std::fabs(axis.y) <= FLT_EPSILON && std::fabs(axis.z) <= FLT_EPSILON)
        return CMatrix::identity();
    const CVector3f b1 = axis.normalized();
    const CVector3f b0 = p.cross(b1).normalized();
    // b2 works out as -p, pointing from the face into the ball: tip (0.6, 0) gives (-0.6, 0, 0.8).
    // A centred tip would give (0, 0, 1), matching the identity returned above.
    const CVector3f b2 = b0.cross(b1);
    return {b0.x, b0.y, b0.z, 0, b1.x, b1.y, b1.z, 0, b2.x, b2.y, b2.z, 0, 0, 0, 0, 1};
}

CMatrix cueTipAimMatrix(const CMatrix& ballModelWorld, float tipX, float tipY, const CMatrix& frame, float ballRadius)
{
    CMatrix inverse;
    if (!(cueTipBasis(tipX, tipY) * frame).inverse(inverse))
        inverse = CMatrix::identity();
    // Points within 0.0125 of the aim axis land in 0..1 across the mark, and depths from -r to r
    // run from 1 down to 0.
    return ballModelWorld * inverse * CMatrix::scaling(40, 40, -0.5f / ballRadius) *
           CMatrix::translation(0.5f, 0.5f, 0.5f);
}

bool moveToward(float& v, float goal, float d, float step)
{
    // The caller must work out d afresh for each call. With 0.1 left and a step of 0.3, this call
    // adds 0.1 and returns false; the next one, with d near zero, returns true.
    if (step < d)
        v += step;
    else if (d < -step)
        v -= step;
    else if (std::fabs(d) >= 0.000001f)
        v += d;
    else {
        v = goal;
        return true;
    }
    return false;
}

} // namespace Tk3D
