// When the solver's passes over an island may stop.
#pragma once

#include "platform/newton/src/World.h"

#include <cmath>

namespace Tk3D::Physics {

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
