// A line of the table plane (x and z; y is up): a*x + b*z + c = 0 with (a, b) a unit vector. The
// computer player's search mirrors balls and targets across the cushions' lines.
#pragma once

#include "engine/core/Math.h"

namespace Tk3D {

struct CTableLine {
    float a = 0, b = 0, c = 0;

    // The signed distance of a point from the line (positive on the side (a, b) points to).
    float distance(const CVector3f& p) const { return a * p.x + b * p.z + c; }
    // The point mirrored across the line, its height kept.
    CVector3f mirror(const CVector3f& p) const
    {
        const float s = 2 * distance(p);
        return {p.x - s * a, p.y, p.z - s * b};
    }
};

} // namespace Tk3D
