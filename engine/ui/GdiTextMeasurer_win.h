// The text measurer of the device: GDI extents in a temporary memory device context with the
// text's font, made for each measuring and released after it.
#pragma once

#include "engine/ui/TextFit.h"

namespace Tk3D::UI {

class CGdiTextMeasurer : public ITextMeasurer {
public:
    std::vector<int32_t> characterWidths(const CTextContent& font, const std::string& text) override;
    // The line height that text sheets lay the font's first style out with (its font's line gap).
    int32_t lineHeight(const CTextContent& font) override;
};

// The one GDI measurer that tables use unless given another.
ITextMeasurer& gdiTextMeasurer();

} // namespace Tk3D::UI
