#include "engine/ui/TextFit.h"

namespace Tk3D::UI {

std::string fitTextToWidth(const std::string& text, int32_t width, const CTextContent& font, ITextMeasurer& measurer)
{
    if (width <= 0 || text.empty())
        return text;
    const std::vector<int32_t> widths = measurer.characterWidths(font, text);
    int64_t sum = 0;
    std::size_t count = 0;
    while (count < text.size() && count < widths.size() && sum + widths[count] <= width)
        sum += widths[count++];
    return text.substr(0, count);
}

} // namespace Tk3D::UI
