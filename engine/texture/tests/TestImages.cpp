/*
 * Builds complete TGA and DDS files in memory, so tests need no image files on disk. Both writers
 * append a little-endian header and then ask the colour function for each texel, x running
 * fastest, then y, then z. Rows follow each other without padding. A solid colour is just a
 * function that ignores the position.
 */
#include "engine/texture/tests/TestImages.h"

#include "engine/bytes/ByteWriter.h"

namespace Tk3D::test {

std::vector<uint8_t> makeTga(uint32_t width, uint32_t height, uint32_t bitsPerPixel, const TexelColour& colour)
{
    CByteWriter out;
    out.u8(0).u8(0).u8(2); // no id, no colour map, true colour
    out.pad(5);            // colour map specification
    out.u16(0).u16(0);     // origin
    out.u16(uint16_t(width)).u16(uint16_t(height));
    out.u8(uint8_t(bitsPerPixel));
    out.u8(uint8_t((bitsPerPixel == 32 ? 8 : 0) | 0x20)); // alpha bits, top row first
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t argb = colour(x, y, 0);
            // TGA stores blue first: 0xFFFF0000 becomes the bytes 00 00 FF, followed by FF for
            // alpha at 32 bits.
            out.u8(uint8_t(argb)).u8(uint8_t(argb >> 8)).u8(uint8_t(argb >> 16));
            if (bitsPerPixel == 32)
                out.u8(uint8_t(argb >> 24));
        }
    }
    return out.take();
}

std::vector<uint8_t> makeDds(uint32_t width, uint32_t height, bool alpha, const TexelColour& colour, uint32_t depth)
{
    constexpr uint32_t kCaps = 0x1, kHeight = 0x2, kWidth = 0x4, kPitch = 0x8, kPixelFormat = 0x1000, kDepth = 0x800000;
    constexpr uint32_t kRgb = 0x40, kAlphaPixels = 0x1;
    constexpr uint32_t kTexture = 0x1000, kComplex = 0x8, kVolume = 0x200000;
    // A depth of 1 is a plane: the header's depth field is then 0 and the volume flags stay off.
    const bool volume = depth > 1;
    CByteWriter out;
    out.u32(0x20534444); // "DDS "
    out.u32(124).u32(kCaps | kHeight | kWidth | kPitch | kPixelFormat | (volume ? kDepth : 0));
    out.u32(height).u32(width).u32(width * 4).u32(volume ? depth : 0).u32(0);
    out.pad(11 * 4);
    out.u32(32).u32(kRgb | (alpha ? kAlphaPixels : 0)).u32(0).u32(32);
    out.u32(0x00FF0000).u32(0x0000FF00).u32(0x000000FF).u32(alpha ? 0xFF000000 : 0);
    out.u32(kTexture | (volume ? kComplex : 0)).u32(volume ? kVolume : 0).u32(0).u32(0).u32(0);
    for (uint32_t z = 0; z < depth; ++z)
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                out.u32(colour(x, y, z));
    return out.take();
}

TexelColour solid(uint32_t argb)
{
    return [argb](uint32_t, uint32_t, uint32_t) { return argb; };
}

} // namespace Tk3D::test
