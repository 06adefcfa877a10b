// The arithmetic of our paraboloid environment maps: which direction each texel of the map shows,
// where a direction falls on a cube map, and the resampling of a rendered cube map into the
// paraboloid map. Portable; texels are 32-bit ARGB values (D3DFMT_A8R8G8B8 / X8R8G8B8 order).
//
// Texel (column c, row r) of an n x n map shows the direction
//     u = c * 2/n - 1, v = r * 2/n - 1, d = u² + v²   (a point outside the unit disc moves to its rim)
//     D = (2u, 1 - d, 2v) / (1 + d)
// a unit vector of the hemisphere y >= 0 around +y, x growing along the columns and z along the
// rows. The centre texel (n/2, n/2) of an even map shows +y; the middle of the right edge +x.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/core/Math.h"

namespace Tk3D::Em {

CVector3f paraboloidDirection(uint32_t column, uint32_t row, uint32_t size);

// Where a direction (any non-zero length) meets the cube of Direct3D's cube maps: the face (0 +X,
// 1 -X, 2 +Y, 3 -Y, 4 +Z, 5 -Z, the face of the largest component) and the coordinates s (columns)
// and t (rows) across it, 0 to 1. The face looks along its axis with the up vector that Direct3D's
// cube faces use: +y for the side faces, -z for +Y and +z for -Y.
struct CubeFacePoint {
    uint32_t face;
    float s;
    float t;
};
CubeFacePoint cubeFacePoint(const CVector3f& direction);

// One face of a cube map: `edge` x `edge` texels, rows `pitch` texels apart.
struct CubeFaceTexels {
    const uint32_t* texels = nullptr;
    std::size_t pitch = 0;
};

// The bilinear blend of the four texels around (s, t) of a face, texel centres at (i + 0.5) / edge,
// clamped to the face's outer texels. Every channel is blended and rounded.
uint32_t sampleCubeFace(const CubeFaceTexels& face, uint32_t edge, float s, float t);

// Fills an n x n paraboloid map (rows `outPitch` texels apart) from the six faces of a cube map of
// edge `edge`: each texel gets the cube's colour in the direction it shows.
void resampleCubeToParaboloid(const std::array<CubeFaceTexels, 6>& faces, uint32_t edge, uint32_t* out,
                              std::size_t outPitch, uint32_t size);

} // namespace Tk3D::Em
