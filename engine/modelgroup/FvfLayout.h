// The vertex layout of model-group subsets (vertex sizes come from engine/core/VertexFormat.h).
#pragma once

#include <cstdint>

#include "engine/core/VertexFormat.h"

namespace Tk3D {

// The format of subset vertices: position, normal, diffuse colour and two texture pairs.
constexpr uint32_t kSubsetFVF = 0x252;
constexpr uint32_t kSubsetVertexSize = 44;

// True when vertices of `fvf` start with the position, normal, diffuse colour and first texture
// pair that subset vertices are built from.
bool hasSubsetVertexPrefix(uint32_t fvf);

} // namespace Tk3D
