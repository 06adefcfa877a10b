// The vertex of the sky's dome buffer and of the cloud quads.
#pragma once

#include <cstdint>

namespace Tk3D {

// Position, diffuse colour (ARGB), one texture pair: FVF XYZ | DIFFUSE | TEX1.
struct CSkyVertex {
    float x, y, z;
    uint32_t diffuse;
    float u, v;
};
static_assert(sizeof(CSkyVertex) == 24);

} // namespace Tk3D
