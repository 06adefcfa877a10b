// The pixel arithmetic of text pictures: the empty picture and the coverage of glyph bitmaps
// added into it. Coverage of overlapping glyphs adds up (capped at 255).
//
// Normal pictures keep the text colour in every pixel and the coverage in alpha. Multiply
// pictures (drawn without alpha over what lies behind them) are white where there is no ink and
// move towards the text colour as coverage grows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/sheets/GlyphSource.h"
#include "engine/sheets/PixelTarget.h"

namespace Tk3D {

struct CGlyphPaint {
    uint32_t color = 0xFFFFFFFF; // ARGB; its alpha scales the coverage
    bool multiply = false;
};

// Every pixel of every row (pitch / 4 pixels wide) becomes the empty pixel: 0x00FFFFFF for
// multiply pictures, else the text colour with alpha 0.
void clearTextPicture(const CPixelTarget& target, const CGlyphPaint& paint);

// Adds a glyph bitmap of width x height pixels whose top-left pixel lands at (x, y). Pixels
// outside the target are left out; rows the bitmap's `size` bytes do not hold count as empty.
void drawGlyph(const CPixelTarget& target, int32_t x, int32_t y, uint32_t width, uint32_t height, GlyphDepth depth,
               const uint8_t* bitmap, size_t size, const CGlyphPaint& paint);

} // namespace Tk3D
