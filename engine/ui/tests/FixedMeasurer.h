// A text measurer for tests: 'W' is 7 pixels wide, 'i' 2, every other character 5; it counts
// its measurings.
#pragma once

#include <string>
#include <vector>

#include "engine/ui/TextFit.h"

namespace Tk3D::UI::Testing {

class CFixedMeasurer : public ITextMeasurer {
public:
    std::vector<int32_t> characterWidths(const CTextContent&, const std::string& text) override
    {
        ++calls;
        std::vector<int32_t> widths;
        for (char c : text)
            widths.push_back(c == 'W' ? 7 : c == 'i' ? 2 : 5);
        return widths;
    }
    int calls = 0;
};

} // namespace Tk3D::UI::Testing
