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

} // namespace Tk3D
