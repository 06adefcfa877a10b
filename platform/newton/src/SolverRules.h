// Rules of the solver shared by its general form and the one for a body alone in its island: the
// friction circle, and when the passes over an island may stop.
#pragma once

#include "platform/newton/src/World.h"

#include <cmath>

namespace Tk3D::Physics {

// Friction impulses (both tangents together) brought inside the circle of radius `limit`.
inline void insideFrictionCircle(float& l0, float& l1, float limit)
{
    const float len2 = l0 * l0 + l1 * l1;
    if (len2 > limit * limit) {
        const float scale = len2 > 0 ? limit / std::sqrt(len2) : 0;
        l0 *= scale;
        l1 *= scale;
    }
}

// Whether an impulse change still counts against convergence: |delta| / mass >= kSolverTolerance
// with a positive mass (a NaN change never counts). Decided without the division where the product
// tolerance * mass is, beyond any rounding, above or below |delta|.
inline bool unsettled(float delta, float mass)
{
    if (!(mass > 0))
        return false;
    const float size = std::fabs(delta), bound = kSolverTolerance * mass;
    if (bound > 1e-30f) {
        if (size > 1.0001f * bound)
            return true;
        if (size < 0.9999f * bound)
            return false;
    }
    return size / mass >= kSolverTolerance;
}

} // namespace Tk3D::Physics
