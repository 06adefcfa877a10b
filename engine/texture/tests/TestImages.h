// Writes small image files for tests: uncompressed TGA (24 or 32 bits) and DDS (X8R8G8B8 or
// A8R8G8B8, plane or volume) whose every texel comes from a function of its position.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace Tk3D::test {

// The colour of texel (x, y, z) as 0xAARRGGBB; row 0 is the top row.
using TexelColour = std::function<uint32_t(uint32_t x, uint32_t y, uint32_t z)>;

// A true-colour TGA, top row first; 24 bits drop the alpha.
std::vector<uint8_t> makeTga(uint32_t width, uint32_t height, uint32_t bitsPerPixel, const TexelColour& colour);

// A DDS of 32-bit texels without mip levels; `alpha` selects A8R8G8B8 over X8R8G8B8, a depth
// above 1 makes a volume texture.
std::vector<uint8_t> makeDds(uint32_t width, uint32_t height, bool alpha, const TexelColour& colour,
                             uint32_t depth = 1);

// Every texel one colour.
TexelColour solid(uint32_t argb);

} // namespace Tk3D::test
