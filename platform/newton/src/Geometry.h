// Geometric primitives of the collision code: closest points, ray intersections and the time of
// impact of a moving sphere.
#pragma once

#include "platform/newton/src/Math.h"

namespace Tk3D::Physics {

// The point of triangle abc closest to p.
Vec3 closestPointOnTriangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c);

// Ray p0 + t (p1 - p0) against triangle abc (either side): the hit fraction, or a value > 1.
float rayTriangle(const Vec3& p0, const Vec3& d, const Vec3& a, const Vec3& b, const Vec3& c);

// Ray p0 + t d against the sphere (centre, radius) from outside: the hit fraction, or a value > 1.
float raySphere(const Vec3& p0, const Vec3& d, const Vec3& centre, float radius);

// The first t in [0, maxT] at which |d0 + v t| = radius, with d0 outside the radius; < 0 when none.
float sphereTimeOfImpact(const Vec3& d0, const Vec3& v, float radius, float maxT);

// Whether every point of the box [lo, hi] is, beyond doubt, farther than `distance` from p: by more
// than any rounding of an exact distance to a point inside it (which is never less than the box's).
inline bool boxFartherThan(const Vec3& lo, const Vec3& hi, const Vec3& p, float distance)
{
    const float dx = maxf(maxf(lo.x - p.x, p.x - hi.x), 0.0f);
    const float dy = maxf(maxf(lo.y - p.y, p.y - hi.y), 0.0f);
    const float dz = maxf(maxf(lo.z - p.z, p.z - hi.z), 0.0f);
    return dx * dx + dy * dy + dz * dz > 1.001f * distance * distance;
}

constexpr float kNoHit = 1.2f;

} // namespace Tk3D::Physics
