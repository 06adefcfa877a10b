// The arithmetic of our plane environment maps (paraboloid and hemisphere maps): which direction
// each texel of a map shows, where a direction falls on a cube map, and the resampling of a
// rendered cube map into the plane map. Portable; texels are 32-bit ARGB values
// (D3DFMT_A8R8G8B8 / X8R8G8B8 order).
//
// Both maps show the hemisphere y >= 0 around +y, x growing along the columns and z along the rows.
// Texel (column c, row r) of an n x n map stands at
//     u = c * 2/n - 1, v = r * 2/n - 1, d = u² + v²   (a point outside the unit disc moves to its rim)
// and shows the unit direction
//     paraboloid:  D = (2u, 1 - d, 2v) / (1 + d)
//     hemisphere:  D = (u, sqrt(1 - d), v)
// The centre texel (n/2, n/2) of an even map shows +y; the middle of the right edge +x.
//
// D3DX's documentation of BeginHemisphere names a positive and a negative texture (after +z and -z)
// and nothing of how texels spread over the directions. Our hemisphere map is the orthographic projection of the
// half sphere of directions onto its base disc (the hemisphere seen from far above), the usual
// hemisphere map: a lookup needs no division, only (x, z) of the direction. It is set around the
// same axis (+y, the up of the generator's space, whose face views the caller sets) and in the same
// orientation as our paraboloid maps, so a generator changes only how finely a map resolves the
// horizon when it changes between the two kinds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/core/Math.h"

namespace Tk3D::Em {

enum class PlaneMapping { Paraboloid, Hemisphere };

CVector3f paraboloidDirection(uint32_t column, uint32_t row, uint32_t size);
CVector3f hemisphereDirection(uint32_t column, uint32_t row, uint32_t size);
CVector3f planeMapDirection(PlaneMapping mapping, uint32_t column, uint32_t row, uint32_t size);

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

// Fills an n x n plane map of the given mapping (rows `outPitch` texels apart) from the six faces of
// a cube map of edge `edge`: each texel gets the cube's colour in the direction it shows.
void resampleCubeToPlane(const std::array<CubeFaceTexels, 6>& faces, uint32_t edge, PlaneMapping mapping, uint32_t* out,
                         std::size_t outPitch, uint32_t size);

} // namespace Tk3D::Em
