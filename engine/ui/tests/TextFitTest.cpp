// Texts cut to a column width with a measurer that gives fixed character widths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/TextFit.h"
#include "engine/ui/tests/FixedMeasurer.h"

namespace Tk3D::UI {
namespace {

using Testing::CFixedMeasurer;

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

TEST(TextFitTest, BreaksTextsIntoLinesOfTheWidth)
{
    CFixedMeasurer measurer; // 5 pixels a character but 'W' (7) and 'i' (2)
    const CTextContent font;
    using Lines = std::vector<std::string>;
    struct Case {
        std::string text;
        int32_t width;
        Lines lines;
    } cases[] = {
        {"", 50, {}},
        {"one two three", 100, {"one two three"}},   // 65 pixels
        {"one two three", 40, {"one two", "three"}}, // "one two" is 35
        {"one two three", 35, {"one two", "three"}}, // exactly the width
        {"one two three", 34, {"one", "two", "three"}},
        {"one   two", 20, {"one", "two"}},  // the spaces at the break go
        {"abcdefgh", 20, {"abcd", "efgh"}}, // a word longer than the width
        {"ab abcdefgh", 20, {"ab", "abcd", "efgh"}},
        {"WWW", 5, {"W", "W", "W"}}, // one character a line at least
        {"first\rsecond\r\nthird\nfourth", 100, {"first", "second", "third", "fourth"}},
        {"a\r\rb", 100, {"a", "", "b"}},             // an empty paragraph stays
        {"long words here", 0, {"long words here"}}, // no width: no break
        {"ab\x0e\x02"
         "cd ef",
         20,
         {"ab\x0e\x02"
          "cd",
          "ef"}}, // a style escape measures nothing
        {"  lead", 100, {"  lead"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(breakTextIntoLines(c.text, c.width, font, measurer), c.lines) << c.text << " in " << c.width;
}

TEST(TextFitTest, LineHeightWithoutAFontMeasurerIsTheStyles)
{
    CFixedMeasurer measurer;
    CTextContent font;
    EXPECT_EQ(measurer.lineHeight(font), 0); // no style
    font.styles.push_back({});
    font.styles[0].size = 16;
    EXPECT_EQ(measurer.lineHeight(font), 16);
    font.styles[0].leading = 19.6f;
    EXPECT_EQ(measurer.lineHeight(font), 20);
}

} // namespace
} // namespace Tk3D::UI
