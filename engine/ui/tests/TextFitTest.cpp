// Texts cut to a column width with a measurer that gives fixed character widths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/TextFit.h"

namespace Tk3D::UI {
namespace {

// 'W' is 7 pixels wide, 'i' 2, everything else 5; counts the measurings.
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

TEST(TextFitTest, KeepsThePrefixThatStaysWithinTheWidth)
{
    CFixedMeasurer measurer;
    const CTextContent font;
    struct Case {
        std::string text;
        int32_t width;
        std::string shown;
    } cases[] = {
        {std::string(30, 'W'), 100, std::string(14, 'W')}, // 14 * 7 = 98
        {std::string(30, 'W'), 98, std::string(14, 'W')},  // exactly the width
        {"WWiiW", 16, "WWi"},                              // 7 + 7 + 2
        {"WiWiW", 1, ""},
        {"Wide text", 0, "Wide text"}, // no width: no cut
        {"Wide text", -5, "Wide text"},
        {"", 100, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitTextToWidth(c.text, c.width, font, measurer), c.shown) << c.text << " in " << c.width;
    EXPECT_EQ(measurer.calls, 4); // nothing measured without a width or a text
}

} // namespace
} // namespace Tk3D::UI
