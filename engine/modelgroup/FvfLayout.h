// Vertex sizes of flexible vertex formats, computed from the format bits.
#pragma once

#include <cstdint>

namespace Tk3D {

// Size in bytes of one vertex of `fvf`; 0 when the format has no position.
uint32_t fvfVertexSize(uint32_t fvf);

// The format of subset vertices: position, normal, diffuse colour and two texture pairs.
constexpr uint32_t kSubsetFVF = 0x252;
constexpr uint32_t kSubsetVertexSize = 44;

// True when vertices of `fvf` start with the position, normal, diffuse colour and first texture
// pair that subset vertices are built from.
bool hasSubsetVertexPrefix(uint32_t fvf);

} // namespace Tk3D
