// Layout of text sheets: the text is split into lines, measured with the glyphs of a glyph
// source (each line's origin and the bounds of all ink), then drawn into a picture around those
// bounds.
//
//   std::vector<CTextLine> lines = splitTextLines(content.text);
//   const CTextMeasure measure = measureText(lines, content, glyphs);
//   // picture rectangle = measure.bounds grown by a pixel on every side
//   renderText(lines, content, measure, picture, glyphs, target);
//
// The model: the text anchor is the first line's baseline start. Each further line's baseline
// lies one line height below the previous one; a line's height is the largest line height of
// the styles used in it (of the style in force for an empty line). Lines are aligned left of,
// centred on or right of the anchor by their alignment code (the last code serves the lines
// beyond the list, left without any). The pen advances by each glyph's cell increment, the
// style's tracking and, with auto-kerning, the pair kerning of the font.
//
// Contracts:
// - A style escape naming no style (k = 0, beyond the style list, or missing at the end of a
//   line) leaves the style unchanged; a text without styles measures as having no ink.
// - A glyph the font cannot produce is measured and drawn as a full stop. When even that fails
//   in 8-bit mode, the whole text falls back to 1-bit glyphs (CTextMeasure::grayGlyphs).
// - Drawing stays inside the target; a glyph reaching past it is clipped.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/sheets/GlyphSource.h"
#include "engine/sheets/PixelTarget.h"
#include "engine/sheets/TextTypes.h"

namespace Tk3D {

// True when the text is empty or holds only spaces.
bool isBlankText(std::string_view text);

// One line per CR (13) plus one; a CR that is the text's last byte ends the text and leaves an
// empty last line. A style escape stays whole in its line (the byte after a 14 is never a line
// end).
std::vector<CTextLine> splitTextLines(std::string_view text);

// The line height of a style whose font has `lineGap` pixels of line gap: its leading rounded,
// or round((lineGap + 256) x size) / 256 (truncated) when the leading is 0.
int32_t styleLineHeight(const CTextStyle& style, int32_t lineGap);

// What measuring leaves for drawing.
struct CTextMeasure {
    CTextRect bounds{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN}; // no area when nothing is inked
    uint32_t glyphBufferSize = 0;                                 // the largest glyph bitmap
    bool grayGlyphs = true;                                       // 8-bit coverage, else 1-bit
};

// Measures the lines and sets each line's origin.
CTextMeasure measureText(std::vector<CTextLine>& lines, const CTextContent& content, IGlyphSource& glyphs);

// Draws the lines' glyphs into `target`, whose pixel (0, 0) lies at (picture.left, picture.top)
// relative to the anchor. The target must hold the empty picture (clearTextPicture).
void renderText(const std::vector<CTextLine>& lines, const CTextContent& content, const CTextMeasure& measure,
                const CTextRect& picture, IGlyphSource& glyphs, const CPixelTarget& target);

} // namespace Tk3D
