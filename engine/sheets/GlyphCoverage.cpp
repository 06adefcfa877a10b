/*
 * Prepares text pictures and adds glyph bitmaps to them, using each pixel's alpha byte as the
 * running sum of ink. clearTextPicture has to run before the first drawGlyph: it zeroes that sum
 * and, for normal pictures, writes the text colour that drawGlyph then leaves alone.
 */
#include "engine/sheets/GlyphCoverage.h"

#include <algorithm>

namespace Tk3D {

namespace {

uint8_t channel(uint32_t color, unsigned shift)
{
    return uint8_t(color >> shift);
}

// Coverage of bitmap pixel `column` of a row, scaled by the colour's alpha.
uint32_t coverage(const uint8_t* row, uint32_t column, GlyphDepth depth, uint32_t alpha)
{
    // Full coverage 64 times 4 is 256, so the shift returns alpha unchanged; coverage 32 at alpha
    // 128 gives 16384 >> 8 = 64.
    if (depth == GlyphDepth::Gray8)
        return (uint32_t(row[column]) * 4 * alpha) >> 8;
    // Column 10 is tested in byte 1 with mask 0x20.
    return (row[column / 8] & (0x80u >> (column % 8))) ? alpha : 0;
}

} // namespace

void clearTextPicture(const CPixelTarget& target, const CGlyphPaint& paint)
{
    const uint32_t empty = paint.multiply ? 0x00FFFFFFu : (paint.color & 0x00FFFFFFu);
    const uint8_t bytes[4] = {channel(empty, 0), channel(empty, 8), channel(empty, 16), channel(empty, 24)};
    const size_t pixelsPerRow = target.pitch / 4;
    for (uint32_t y = 0; y < target.height; ++y) {
        uint8_t* p = target.bits + y * target.pitch;
        for (size_t x = 0; x < pixelsPerRow; ++x, p += 4)
            std::copy(bytes, bytes + 4, p);
    }
}

void drawGlyph(const CPixelTarget& target, int32_t x, int32_t y, uint32_t width, uint32_t height, GlyphDepth depth,
               const uint8_t* bitmap, size_t size, const CGlyphPaint& paint)
{
    const uint32_t rowBytes = glyphRowBytes(width, depth);
    if (!bitmap || rowBytes == 0)
        return;
    const uint32_t rows = uint32_t(std::min<size_t>(height, size / rowBytes));
    // The part of the glyph that lies inside the target.
    const int64_t firstColumn = std::max<int64_t>(0, -int64_t(x));
    // A glyph 10 wide at x = -3 on a target 5 wide draws its columns 3 to 7. The 64-bit sums
    // cannot overflow for extreme positions.
    const int64_t endColumn = std::min<int64_t>(width, int64_t(target.width) - x);
    const int64_t firstRow = std::max<int64_t>(0, -int64_t(y));
    const int64_t endRow = std::min<int64_t>(rows, int64_t(target.height) - y);
    const uint32_t alpha = paint.color >> 24;
    const uint32_t red = channel(paint.color, 16), green = channel(paint.color, 8), blue = channel(paint.color, 0);
    for (int64_t row = firstRow; row < endRow; ++row) {
        const uint8_t* source = bitmap + size_t(row) * rowBytes;
        for (int64_t column = firstColumn; column < endColumn; ++column) {
            const uint32_t c = coverage(source, uint32_t(column), depth, alpha);
            uint8_t* p = target.pixel(uint32_t(x + column), uint32_t(y + row));
            const uint32_t a = std::min<uint32_t>(255, p[CPixelTarget::kAlpha] + c);
            if (a == 0)
                continue;
            p[CPixelTarget::kAlpha] = uint8_t(a);
            if (paint.multiply) {
                // The colour is worked out anew from the summed alpha, not from the pixel's old
                // colour, so overlapping glyphs do not darken twice. Red 55 at a = 128 gives 255 -
                // (200 * 128 >> 8) = 155.
                p[CPixelTarget::kRed] = uint8_t(255 - (((255 - red) * a) >> 8));
                p[CPixelTarget::kGreen] = uint8_t(255 - (((255 - green) * a) >> 8));
                p[CPixelTarget::kBlue] = uint8_t(255 - (((255 - blue) * a) >> 8));
            }
        }
    }
}

} // namespace Tk3D
