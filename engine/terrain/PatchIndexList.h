// The index list of a patch: the grid of 153 points (r, c), r = 0..16, c = 0..16 - r, numbered row
// by row, cut into 256 triangles by halving the triangle (0, 16), (16, 0), apex (0, 0) along its
// hypotenuse. Each triangle is listed apex (right-angle corner) first. Always 768 entries.
#pragma once

#include <cstdint>
#include <vector>

namespace Tk3D::Terrain {

constexpr int kPatchDivisions = 16;
constexpr int kPatchPoints = 153;
constexpr int kPatchIndices = 768;

// The number of grid point (x = c, y = r).
constexpr int patchPointNumber(int x, int y)
{
    return 17 * y - y * (y - 1) / 2 + x;
}

std::vector<int32_t> buildPatchIndexList();

} // namespace Tk3D::Terrain
