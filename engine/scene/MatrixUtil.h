// Matrix helpers of the scene graph.
#pragma once

#include "engine/core/Math.h"

namespace Tk3D {

// out := inverse of m; returns the determinant of m. A singular matrix (a node scaled to zero)
// has no inverse: out then collapses every point onto the origin, so that no infinity reaches
// later computations, and the determinant returned is 0.
inline float invertOrCollapse(const CMatrix& m, CMatrix& out)
{
    float determinant = 0.0f;
    if (m.inverse(out, &determinant) && std::isfinite(determinant) && determinant != 0.0f)
        return determinant;
    out = CMatrix(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    return 0.0f;
}

} // namespace Tk3D
