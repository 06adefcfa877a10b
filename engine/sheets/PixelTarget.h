// A picture in memory that pixels are written into: a locked surface, or a plain buffer in tests.
// Pixels are 32 bits in the B, G, R, A byte order of Direct3D's A8R8G8B8 and X8R8G8B8 formats;
// rows start `pitch` bytes apart. Writers stay inside width x height.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Tk3D {

struct CPixelTarget {
    uint8_t* bits = nullptr;
    size_t pitch = 0;
    uint32_t width = 0;
    uint32_t height = 0;

    // The first byte (blue) of pixel (x, y); x and y must lie inside.
    uint8_t* pixel(uint32_t x, uint32_t y) const { return bits + y * pitch + size_t(x) * 4; }
    // Byte offsets inside a pixel.
    static constexpr unsigned kBlue = 0, kGreen = 1, kRed = 2, kAlpha = 3;
};

} // namespace Tk3D
