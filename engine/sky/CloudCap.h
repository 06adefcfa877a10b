// The flat cloud layer's cap as plain arrays, before any device buffer: a wide, shallow dome of
// 40,000 units radius and 15 degrees half-angle over the camera, its apex at
// H = 2750 - 0.8 R1 (R1 the weather's vertical cloud radius). The sky draws it twice, as the upper
// layer (raised) and as the lower one. Portable.
//
// Vertices (257): the apex, then 16 rings of 16 spokes; ring j (1..16) at the angle j 15/16
// degrees from the apex. Texture coordinates are the x and z of the position (the texture matrix
// scales them); red, green and blue are 0 (the cloud colour tints them), alpha falls from 255 at
// the apex to 0 at the outermost ring, which lies at height 0.
// Indices (1488): the apex fan (16 triangles), then two triangles per ring sector.
#pragma once

#include <cstdint>

#include "engine/core/Math.h"
#include "engine/sky/SkyVertex.h"

namespace Tk3D {

constexpr uint32_t kCloudCapVertexCount = 257;
constexpr uint32_t kCloudCapIndexCount = 1488;
constexpr uint32_t kCloudCapTriangles = 496;
constexpr float kCloudHeight = 2750.0f;

// Writes the cap's 257 vertices for the vertical cloud radius `r1`.
void writeCloudCapVertices(CSkyVertex* vertices, float r1);
// Writes the cap's 1488 indices, the apex being vertex `firstVertex` of the buffer.
void writeCloudCapIndices(uint16_t* indices, uint16_t firstVertex);

// The layer's texture matrix for a camera at `camera` (in the sky's space) and a cloud drift
// `drift`: a cap vertex at (x, ., z), whose texture coordinates are (x, z), samples
// ((x + camera.x + drift.x) s, (z + camera.z + drift.z) s): the texture stays fixed in the world
// and moves with the drift. Row vectors, 2-D coordinates taken as (u, v, 1, 0).
CMatrix cloudTextureMatrix(const CVector3f& camera, const CVector3f& drift, float scale);

// The cap's frame in the sky's space, to be followed by the sky's to-camera matrix: under the
// camera horizontally, raised by 1.7 R1 for the upper layer (its apex then at 2750 + 0.9 R1).
CMatrix cloudCapFrame(const CVector3f& camera, float r1, bool upperLayer);

} // namespace Tk3D
