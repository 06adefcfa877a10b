// Rules of the solver shared by its general form and the one for a body alone in its island: the
// friction circle, and when the passes over an island may stop.
#pragma once

#include "platform/newton/src/Lanes.h"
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

#if defined(__SSE2__)
// Whether any of four impulse changes (lanes of delta, with their masses) still counts: unsettled()
// lane by lane, with the division only for the lanes the products cannot decide.
inline bool anyUnsettled(__m128 delta, __m128 mass)
{
    const __m128 size = _mm_and_ps(delta, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
    const __m128 bound = _mm_mul_ps(_mm_set1_ps(kSolverTolerance), mass);
    const __m128 positive = _mm_cmpgt_ps(mass, _mm_setzero_ps());
    const __m128 decidable = _mm_and_ps(positive, _mm_cmpgt_ps(bound, _mm_set1_ps(1e-30f)));
    const __m128 above = _mm_and_ps(decidable, _mm_cmpgt_ps(size, _mm_mul_ps(_mm_set1_ps(1.0001f), bound)));
    if (_mm_movemask_ps(above))
        return true;
    const __m128 below = _mm_and_ps(decidable, _mm_cmplt_ps(size, _mm_mul_ps(_mm_set1_ps(0.9999f), bound)));
    const __m128 undecided = _mm_andnot_ps(below, positive);
    if (!_mm_movemask_ps(undecided))
        return false;
    const __m128 slow = _mm_cmpge_ps(_mm_div_ps(size, mass), _mm_set1_ps(kSolverTolerance));
    return _mm_movemask_ps(_mm_and_ps(undecided, slow)) != 0;
}
#endif

} // namespace Tk3D::Physics
