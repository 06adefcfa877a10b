// Where text layout gets its glyphs: one font per text style, glyph metrics and bitmaps, line
// gaps and kerning tables. The device half reads them from GDI; tests give made-up glyphs.
//
// Glyph bitmaps are rows from the top, each padded to a multiple of 4 bytes: one byte per pixel
// holding coverage 0..64 (Gray8), or one bit per pixel from the most significant bit (Mono).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "engine/sheets/TextTypes.h"

namespace Tk3D {

enum class GlyphDepth : uint8_t { Gray8, Mono };

// A glyph's black box and where it sits: the black box's top-left corner is originX to the right
// of the pen and originY above the baseline; the pen then moves cellIncX to the right.
struct CGlyphMetrics {
    uint32_t blackBoxX = 0;
    uint32_t blackBoxY = 0;
    int32_t originX = 0;
    int32_t originY = 0;
    int32_t cellIncX = 0;
};

// The glyph transform: horizontal and vertical scale as 16.16 fixed point.
struct CGlyphScale {
    int32_t x = 0x10000;
    int32_t y = 0x10000;
};

// The glyph transform of a style: its scales rounded to 16.16.
CGlyphScale glyphScaleOf(const CTextStyle& style);

// Bytes in one row of a glyph bitmap `width` pixels wide.
uint32_t glyphRowBytes(uint32_t width, GlyphDepth depth);

// Pair kerning of one font: (first code << 16) | second code -> amount as a fraction of the size.
using CKerningTable = std::unordered_map<uint32_t, float>;

inline uint32_t kerningKey(uint8_t first, uint8_t second)
{
    return uint32_t(first) << 16 | second;
}

class IGlyphSource {
public:
    virtual ~IGlyphSource() = default;

    // Makes the font of style `style` current. Returns the font's line gap in pixels, or nothing
    // when its metrics cannot be read.
    virtual std::optional<int32_t> selectFont(size_t style) = 0;
    // The kerning table of the font of style `style`, or null.
    virtual const CKerningTable* kerningTable(size_t style) = 0;
    // The glyph of character `code` in the current font, scaled by `scale`. Without a buffer:
    // fills `metrics` and returns the size of the glyph's bitmap in bytes. With one: also reads
    // the bitmap into it (at most `capacity` bytes) and returns the bytes written. Nothing when
    // the font cannot produce the glyph.
    virtual std::optional<uint32_t> glyph(uint8_t code, GlyphDepth depth, const CGlyphScale& scale,
                                          CGlyphMetrics& metrics, uint8_t* buffer, uint32_t capacity) = 0;
};

} // namespace Tk3D
