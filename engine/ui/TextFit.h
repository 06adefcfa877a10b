// Fitting a text to a column: the longest prefix whose characters, measured one at a time in the
// text's font, stay within a width in pixels. Nothing marks the cut.
//
//   const std::string shown = fitTextToWidth(text, 100, image, measurer);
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
};

// `text` cut to `width`; a width of 0 or less keeps the whole text.
std::string fitTextToWidth(const std::string& text, int32_t width, const CTextContent& font, ITextMeasurer& measurer);

} // namespace Tk3D::UI
