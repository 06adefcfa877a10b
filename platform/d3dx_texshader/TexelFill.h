// Filling texture levels from a texture shader on the CPU: texel coordinates of plane and cube
// textures and the encoding of colours into texel formats. Portable.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/d3dx_texshader/Evaluator.h"

namespace Tk3D::Tx {

// Texel formats a level can be filled in, by their Direct3D format numbers.
enum TexelFormat : uint32_t {
    FormatA8R8G8B8 = 21,
    FormatX8R8G8B8 = 22,
    FormatR5G6B5 = 23,
    FormatA4R4G4B4 = 26,
    FormatA8 = 28,
    FormatA8B8G8R8 = 32,
    FormatX8B8G8R8 = 33,
    FormatR16F = 111,
    FormatG16R16F = 112,
    FormatA16B16G16R16F = 113,
    FormatR32F = 114,
    FormatG32R32F = 115,
    FormatA32B32G32R32F = 116,
};

// Bytes per texel of a supported format; 0 for any other.
size_t texelBytes(uint32_t format);

// Writes the colour (r, g, b, a) as one texel of `format` (which must be supported). Unsigned
// normalised channels are clamped to 0..1 and rounded; NaN counts as 0.
void encodeTexel(uint32_t format, const Float4& rgba, uint8_t* out);

// IEEE half of a float (round to nearest even; overflow gives infinity).
uint16_t toHalf(float value);

// Texel centre of (x, y) on a level of width x height: ((x + 0.5) / width, (y + 0.5) / height),
// with the texel size (1 / width, 1 / height).
void planeTexel(uint32_t x, uint32_t y, uint32_t width, uint32_t height, Float4& position, Float4& size);

// Direction through the centre of texel (x, y) on cube face `face` (0 +X, 1 -X, 2 +Y, 3 -Y, 4 +Z,
// 5 -Z) of edge length `edge`, on the cube from -1 to 1; the texel size is 2 / edge on every axis.
void cubeTexel(uint32_t face, uint32_t x, uint32_t y, uint32_t edge, Float4& position, Float4& size);

// Fills a level of `width` x `height` texels (rows `pitch` bytes apart) by running the code for
// every texel. `face` is -1 for a plane texture, else the cube face (width = height = edge).
void fillLevel(const Evaluator& evaluator, uint32_t format, int face, uint32_t width, uint32_t height, uint8_t* bits,
               size_t pitch);

} // namespace Tk3D::Tx
