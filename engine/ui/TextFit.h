// Fitting a text to a column: the longest prefix whose characters, measured one at a time in the
// text's font, stay within a width in pixels. Nothing marks the cut. Breaking a text into lines
// of a width: at spaces where it can, inside a word longer than the width where it must.
//
//   const std::string shown = fitTextToWidth(text, 100, image, measurer);
//   for (const std::string& line : breakTextIntoLines(text, 300, image, measurer)) ...
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/sheets/TextTypes.h"

namespace Tk3D::UI {

// Measures characters in the font of a text (its first style and face, size and character set).
class ITextMeasurer {
public:
    virtual ~ITextMeasurer() = default;
    // The width in pixels of each character of `text` alone (no kerning).
    virtual std::vector<int32_t> characterWidths(const CTextContent& font, const std::string& text) = 0;
    // The distance in pixels between the baselines of two lines in the font's first style. By
    // default the style's leading, or its size when it has none (a font without line gap).
    virtual int32_t lineHeight(const CTextContent& font);
};

// `text` cut to `width`; a width of 0 or less keeps the whole text.
std::string fitTextToWidth(const std::string& text, int32_t width, const CTextContent& font, ITextMeasurer& measurer);

// `text` in lines no wider than `width` (0 or less: no limit). Each CR, LF or CR LF ends a line.
// A line ends at its last space that keeps it within the width (the spaces there are dropped);
// a word wider than the width is cut between characters, at least one character per line. An
// empty text gives no line. Style escapes (14 and the byte after it) measure nothing.
std::vector<std::string> breakTextIntoLines(const std::string& text, int32_t width, const CTextContent& font,
                                            ITextMeasurer& measurer);

} // namespace Tk3D::UI
