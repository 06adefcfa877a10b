// The sky's geometry as plain arrays, before any device buffer: the dome (three rings of 17
// vertices, the zenith and nadir fans, the sun quad), its band's triangle list, the moon quad and
// the star points. Positions are in the sky node's space, 25,000 units around the camera; the
// projection puts them all just in front of the far plane. Portable.
//
// Dome vertices:
//   0..16 ring A (below the horizon), 17..33 ring B, 34..50 ring C (45 degrees up): the band
//   51 zenith, 52..68 ring C again with the zenith image's coordinates: the zenith fan
//   69 nadir, 70..86 ring A again with the nadir image's coordinates: the nadir fan
//   87..90 the sun quad (placed by the derived state)
//   91..347 the cloud layer's cap, 348..363 spare (written by the cloud layer)
#pragma once

#include <cstdint>

#include "engine/core/Math.h"
#include "engine/sky/SkyVertex.h"

namespace Tk3D {

// Position and diffuse colour: FVF XYZ | DIFFUSE.
struct CStarVertex {
    float x, y, z;
    uint32_t diffuse;
};
static_assert(sizeof(CStarVertex) == 16);

constexpr uint32_t kSkyDomeVertexCount = 364;
constexpr uint32_t kSkyIndexCount = 1680;
constexpr uint32_t kSkyRingVertices = 17;
constexpr uint32_t kSkyZenithVertex = 51;
constexpr uint32_t kSkyNadirVertex = 69;
constexpr uint32_t kSkySunQuadVertex = 87;
constexpr uint32_t kSkyCloudCapVertex = 91;    // first vertex of the cloud layer's cap
constexpr uint32_t kSkyDomeTableVertices = 91; // vertices 0..90, written once per device
constexpr uint32_t kSkyBandIndexCount = 192;   // indices 0..191: the band's 64 triangles
constexpr uint32_t kSkyBandVertexCount = 51;   // the band uses vertices 0..50
constexpr uint32_t kSkyBandTriangles = 64;
constexpr uint32_t kSkyFanTriangles = 16;
constexpr uint32_t kSkyMoonVertexCount = 4;

constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;

// Writes dome vertices 0..90 (the sun quad with its texture coordinates and a zero position).
void writeSkyDomeVertices(CSkyVertex* vertices);
// Writes indices 0..191, the band: for each of the 16 sectors the quad between rings A and B
// (indices 0..95), then for each the quad between rings B and C (96..191), the diagonals
// alternating from sector to sector.
void writeSkyBandIndices(uint16_t* indices);
// Writes the texture coordinates of the four moon vertices (positions and colours stay).
void writeMoonTexCoords(CSkyVertex* vertices);

// The sun quad of a sun angle and disk size: the disk plus 2 degrees, 100 units away, facing
// the scene from (-sin a, cos a, 0).
void placeSunQuad(float sunAngle, float sunDiskSize, CSkyVertex* quad);
// The moon quad of the moon angle: 2 degrees in radius, 100 units away; all four `colour`.
void placeMoonQuad(float moonAngle, uint32_t colour, CSkyVertex* quad);
// Keeps each vertex's alpha and sets its red, green and blue to `rgb` (0x00RRGGBB).
void tintSkyVertices(CSkyVertex* vertices, uint32_t count, uint32_t rgb);

} // namespace Tk3D
