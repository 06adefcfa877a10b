// Where a coordinate lies on the unit lattice: the cell (the floor) and the place inside it.
// Shared by the noise functions of this folder; not part of their public interface.
#pragma once

#include <cstdint>

namespace Tk3D {

struct CLatticeCell {
    int32_t cell;   // floor of the coordinate
    float fraction; // coordinate - cell, in [0, 1]
};

// Exact floor for every float in the 32-bit range. Values outside it, infinities and NaN land in
// cell 0 with fraction 0: the noise there is meaningless, but every table index stays in range and
// no conversion overflows.
inline CLatticeCell latticeCell(float t)
{
    constexpr float kLimit = 2147483520.0f; // the largest float below 2^31
    if (!(t >= -kLimit && t <= kLimit))
        return {0, 0.0f};
    int32_t i = int32_t(t);
    if (float(i) > t)
        --i;
    return {i, t - float(i)};
}

} // namespace Tk3D
