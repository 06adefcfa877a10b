/*
 * Checks the path of a text from bytes to pixels: splitting into lines, measuring, then drawing
 * into a BGRA picture. lay() runs the first two steps and draw() all of them, the way a text image
 * does, with FakeGlyphs in place of a real font so that the numbers can be worked out by hand. Its
 * standard glyph has ink 6 wide and 10 high, starting one pixel right of the pen, and an advance
 * of 8. Coordinates are relative to the anchor, y runs down, and the first baseline is at 0.
 */
#include "engine/sheets/TextLayout.h"

#include <gtest/gtest.h>

#include "engine/sheets/GlyphCoverage.h"
#include "engine/sheets/tests/FakeGlyphs.h"

namespace Tk3D {
namespace {

using Testing::FakeGlyphs;

// Two bytes: the escape byte 14 and a style number counted from 1, so escape(2) selects styles[1].
// The braces matter, as parentheses would read the first byte as a repeat count. escape(0) holds a
// zero byte, which std::string keeps.
std::string escape(uint8_t k)
{
    return std::string{char(kTextStyleEscape), char(k)};
}

CTextStyle styleOfSize(float size)
{
    CTextStyle s;
    s.size = size;
    return s;
}

CTextContent contentOf(std::string text, std::vector<CTextStyle> styles = {styleOfSize(24)})
{
    CTextContent c;
    c.faces = {{"Face", 400, false}};
    c.styles = std::move(styles);
    c.text = std::move(text);
    return c;
}

// Splits and measures like a text image does.
struct Laid {
    std::vector<CTextLine> lines;
    CTextMeasure measure;
};

// measureText() also writes the origins into the lines it is given, so lines and measure belong
// together and the split must come first.
Laid lay(const CTextContent& c, FakeGlyphs& glyphs)
{
    Laid l{splitTextLines(c.text), {}};
    l.measure = measureText(l.lines, c, glyphs);
    return l;
}

struct SplitCase {
    std::string text;
    std::vector<std::string> lines;
};

TEST(TextLines, SplitAtLineEnds)
{
    // Lines number one more than the CRs that end one, so even an empty text has a line. A line
    // feed stays inside its line and is left to the layout.
    const SplitCase cases[] = {
        {"", {""}},
        {"A", {"A"}},
        {"A\rB", {"A", "B"}},
        {"A\rB\r", {"A", "B", ""}}, // a final CR leaves an empty last line
        {"\r", {"", ""}},
        {"A\r\rB", {"A", "", "B"}},
        {"A" + escape(13) + "B", {"A" + escape(13) + "B"}}, // the byte after 14 is no line end
        {std::string("A\x0e"), {"A\x0e"}},                  // an escape cut short stays
        {"A\nB\rC", {"A\nB", "C"}},
    };
    for (const SplitCase& c : cases) {
        const std::vector<CTextLine> lines = splitTextLines(c.text);
        ASSERT_EQ(lines.size(), c.lines.size()) << testing::PrintToString(c.text);
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].text, c.lines[i]) << testing::PrintToString(c.text) << " line " << i;
    }
}

TEST(TextLines, BlankTextsAreEmptyOrSpaces)
{
    EXPECT_TRUE(isBlankText(""));
    EXPECT_TRUE(isBlankText("   "));
    EXPECT_FALSE(isBlankText(" a "));
    EXPECT_FALSE(isBlankText("\r"));
}

TEST(TextLineHeight, LeadingOrTheFontsLineGap)
{
    // The line gap counts in 1/256 of the size and is added to 256: (256 + 20) x 30 = 8280, and
    // 8280 / 256 = 32.3 gives 32. A leading that is set, even a negative one, replaces size and
    // gap and is rounded: 18.6 to 19.
    CTextStyle s = styleOfSize(24);
    EXPECT_EQ(styleLineHeight(s, 0), 24);
    EXPECT_EQ(styleLineHeight(s, 10), 24); // round(266 x 24) / 256 = 24.9, truncated
    s.size = 30;
    EXPECT_EQ(styleLineHeight(s, 20), 32); // 8280 / 256
    s.leading = 18.6f;
    EXPECT_EQ(styleLineHeight(s, 20), 19);
    s.leading = -3.4f;
    EXPECT_EQ(styleLineHeight(s, 20), -3);
}

struct AlignCase {
    std::vector<int32_t> codes;
    int32_t first, second; // origin x of two lines of 101 pixels
};

TEST(TextLayout, LinesAlignAroundTheAnchor)
{
    // Code 0 is left, 1 centred and 2 right; 7 is unknown and counts as left. Centring 101 pixels
    // gives -50.5, cut towards zero to -50.
    const AlignCase cases[] = {
        {{1}, -50, -50},                                    // the last code serves the lines beyond the list
        {{2, 1}, -101, -50}, {{0, 2}, 0, -101}, {{}, 0, 0}, // no codes: left
        {{7}, 0, 0},
    };
    for (const AlignCase& c : cases) {
        FakeGlyphs glyphs;
        glyphs.metrics['w'] = {6, 10, 1, 10, 101};
        CTextContent content = contentOf("w\rw");
        content.lineAlign = c.codes;
        const Laid l = lay(content, glyphs);
        ASSERT_EQ(l.lines.size(), 2u);
        EXPECT_EQ(l.lines[0].originX, c.first) << testing::PrintToString(c.codes);
        EXPECT_EQ(l.lines[1].originX, c.second) << testing::PrintToString(c.codes);
    }
}

TEST(TextLayout, BoundsUniteTheInkOfAllLines)
{
    FakeGlyphs glyphs;
    CTextContent content = contentOf("AB\rC");
    content.lineAlign = {0, 2};
    const Laid l = lay(content, glyphs);
    // Line 0: glyphs at pen 0 and 8, ink x 1..15, y -10..0. Line 1: 24 below, right-aligned by
    // its advance 8: ink x -7..-1, y 14..24.
    EXPECT_EQ(l.lines[1].originY, 24);
    EXPECT_EQ(l.lines[1].originX, -8);
    EXPECT_EQ(l.measure.bounds, (CTextRect{-7, -10, 15, 24}));
    EXPECT_EQ(l.measure.glyphBufferSize, 8u * 10u); // rows of 6 bytes padded to 8
    EXPECT_TRUE(l.measure.grayGlyphs);
}

TEST(TextLayout, AFinalLineEndAddsAnEmptyLineWithItsHeightButNoInk)
{
    FakeGlyphs glyphs;
    const Laid l = lay(contentOf("A\rB\r"), glyphs);
    ASSERT_EQ(l.lines.size(), 3u);
    EXPECT_EQ(l.lines[1].originY, 24);
    EXPECT_EQ(l.lines[2].originY, 48);
    // "B" stands on the baseline at 24 and its ink ends there; the empty third line moves on to 48
    // without extending the bounds.
    EXPECT_EQ(l.measure.bounds.bottom, 24);
}

TEST(TextLayout, EachLineIsAsHighAsItsLargestStyle)
{
    FakeGlyphs glyphs;
    const CTextContent content = contentOf("A\r" + escape(2) + "B\rC", {styleOfSize(24), styleOfSize(40)});
    const Laid l = lay(content, glyphs);
    ASSERT_EQ(l.lines.size(), 3u);
    EXPECT_EQ(l.lines[1].originY, 40);      // one second-line height below the first baseline
    EXPECT_EQ(l.lines[2].originY, 40 + 40); // the style stays in force across lines
    // The second style is selected once and not again for the third line, where it still holds.
    EXPECT_EQ(glyphs.selected, (std::vector<size_t>{0, 1}));
}

TEST(TextLayout, LeadingSetsTheDistanceFromThePreviousBaseline)
{
    FakeGlyphs glyphs;
    CTextStyle s = styleOfSize(24);
    s.leading = 18.6f;
    const Laid l = lay(contentOf("A\rB", {s}), glyphs);
    EXPECT_EQ(l.lines[1].originY, 19);
}

TEST(TextLayout, KerningAndTrackingMoveThePen)
{
    struct Case {
        bool autoKerning;
        float tracking;
        int32_t origin; // right-aligned "AV": minus the advance
    };
    const Case cases[] = {
        {true, 0, -(8 + 8 - 2)}, // round(24 x -19 / 256) = -2
        {false, 0, -16},
        {true, 0.1f, -(8 + 2 + 8 + 2 - 2)}, // round(0.1 x 24) = 2 after every glyph
    };
    for (const Case& c : cases) {
        FakeGlyphs glyphs;
        glyphs.kerning = {{{kerningKey('A', 'V'), -19.0f / 256.0f}}};
        CTextStyle s = styleOfSize(24);
        s.autoKerning = c.autoKerning;
        s.tracking = c.tracking;
        CTextContent content = contentOf("AV", {s});
        // Right alignment puts the line's origin at minus its advance, which makes the advance
        // readable. With tracking that is 8 + 2 + 8 + 2 - 2 = 18, so the space after the last
        // glyph counts too.
        content.lineAlign = {2};
        EXPECT_EQ(lay(content, glyphs).lines[0].originX, c.origin) << c.autoKerning << " " << c.tracking;
    }
}

TEST(TextLayout, KerningLooksAtTheNextByteOfTheLineOnly)
{
    FakeGlyphs glyphs;
    // A kerning of -1.0 at size 24 would take 24 pixels off. Neither pair may apply: the CR is
    // gone after the split, and "V" belongs to another line.
    glyphs.kerning = {{{kerningKey('A', 13), -1.0f}, {kerningKey('A', 'V'), -1.0f}}};
    CTextContent content = contentOf("A\rV");
    content.lineAlign = {2};
    const Laid l = lay(content, glyphs);
    EXPECT_EQ(l.lines[0].originX, -8);
    EXPECT_EQ(l.lines[1].originX, -8);
}

TEST(TextLayout, LineFeedReturnsThePenToTheLineStart)
{
    FakeGlyphs glyphs;
    CTextContent content = contentOf("AB\nC");
    content.lineAlign = {2};
    const Laid l = lay(content, glyphs);
    // The advance is where the pen ends, not the farthest point it reached: 16 after "AB", back to
    // 0, then 8 after "C". The ink still spans the 14 pixels of "AB".
    EXPECT_EQ(l.lines[0].originX, -8); // the pen ends after C, which went back to the start
    EXPECT_EQ(l.measure.bounds.right - l.measure.bounds.left, 14);
}

TEST(TextLayout, StyleEscapesThatNameNoStyleChangeNothing)
{
    FakeGlyphs glyphs;
    glyphs.lineGaps = {0, 0};
    // With two styles, the numbers 0, 3 and 255 name none of them, and the 14 at the very end has
    // no number after it. Style 0 of the list therefore stays selected throughout.
    const std::string text = "A" + escape(0) + "B" + escape(3) + "C" + escape(255) + "D\rE" + std::string(1, 14);
    const Laid l = lay(contentOf(text, {styleOfSize(24), styleOfSize(40)}), glyphs);
    EXPECT_EQ(glyphs.selected, (std::vector<size_t>{0}));
    EXPECT_EQ(l.lines[1].originY, 24);
    // Escapes take no room: four glyphs of 8.
    EXPECT_EQ(l.measure.bounds.right, 3 * 8 + 7);
}

TEST(TextLayout, BaselineShiftRaisesTheGlyphs)
{
    FakeGlyphs glyphs;
    CTextStyle s = styleOfSize(24);
    s.baselineShift = 3.4f;
    // The shift rounds to 3 and up is negative: -10 - 3 = -13.
    EXPECT_EQ(lay(contentOf("A", {s}), glyphs).measure.bounds.top, -13);
}

TEST(TextLayout, ScalesBecomeTheGlyphTransform)
{
    FakeGlyphs glyphs;
    CTextStyle s = styleOfSize(24);
    s.horizontalScale = 1.5f;
    s.verticalScale = 0.25f;
    lay(contentOf("A", {s}), glyphs);
    // The scales are 16.16 fixed-point numbers: 1.5 x 65536 = 0x18000 and 0.25 x 65536 = 0x4000.
    EXPECT_EQ(glyphs.lastScale.x, 0x18000);
    EXPECT_EQ(glyphs.lastScale.y, 0x4000);
}

TEST(TextLayout, MissingGlyphsAreMeasuredAsFullStops)
{
    FakeGlyphs glyphs;
    glyphs.missing = {0x80};
    const Laid l = lay(contentOf(std::string(1, char(0x80))), glyphs);
    // This is the full stop's ink, 2 x 2 pixels standing on the baseline.
    EXPECT_EQ(l.measure.bounds, (CTextRect{1, -2, 3, 0}));
}

TEST(TextLayout, FailingGrayGlyphsSwitchTheTextToOneBit)
{
    FakeGlyphs glyphs;
    glyphs.noGray = true;
    const Laid l = lay(contentOf("AB"), glyphs);
    EXPECT_FALSE(l.measure.grayGlyphs);
    EXPECT_EQ(l.measure.bounds, (CTextRect{1, -10, 15, 0}));
    // One-bit rows are padded to four bytes: 6 pixels need one byte, so 10 rows take 40 bytes. The
    // bounds are those of the gray glyphs.
    EXPECT_EQ(l.measure.glyphBufferSize, 4u * 10u);
}

TEST(TextLayout, TextsWithoutInkHaveNoBounds)
{
    FakeGlyphs none;
    none.noGlyphs = true;
    const Laid failing = lay(contentOf("AB"), none);
    EXPECT_FALSE(failing.measure.bounds.hasArea());
    EXPECT_FALSE(failing.measure.grayGlyphs);
    // The buffer size is 1 rather than 0 even when no glyph could be measured.
    EXPECT_EQ(failing.measure.glyphBufferSize, 1u);

    FakeGlyphs empty;
    // This glyph has an advance but an empty box, so the pen moves and the bounds gain nothing.
    empty.standard = {0, 0, 0, 0, 5};
    EXPECT_FALSE(lay(contentOf("AB"), empty).measure.bounds.hasArea());

    FakeGlyphs glyphs;
    const Laid noStyles = lay(contentOf("AB", {}), glyphs);
    EXPECT_FALSE(noStyles.measure.bounds.hasArea());
    // Without a style there is no font to select, so the text leaves no ink instead of indexing an
    // empty list.
    EXPECT_TRUE(glyphs.selected.empty());
}

TEST(TextLayout, FailingMetricsCountAsNoLineGap)
{
    FakeGlyphs glyphs;
    glyphs.noMetrics = true;
    // With the gap taken as 0, the height is the size itself: 256 x 30 / 256 = 30.
    EXPECT_EQ(lay(contentOf("A\rB", {styleOfSize(30)}), glyphs).lines[1].originY, 30);
}

// Draws a laid-out text into a picture around its bounds (grown by one pixel, as text images do).
struct Drawn {
    CTextRect picture;
    std::vector<uint8_t> pixels;
    uint32_t width = 0;
    // The point must lie inside `picture`; a smaller x or y would wrap in the cast to size_t.
    // Alpha is the last of a pixel's four bytes.
    uint8_t alpha(int32_t x, int32_t y) const // anchor-relative
    {
        return pixels[size_t(y - picture.top) * width * 4 + size_t(x - picture.left) * 4 + 3];
    }
    const uint8_t* at(int32_t x, int32_t y) const
    {
        return &pixels[size_t(y - picture.top) * width * 4 + size_t(x - picture.left) * 4];
    }
};

Drawn draw(const CTextContent& content, FakeGlyphs& glyphs)
{
    Laid l = lay(content, glyphs);
    const CTextRect& b = l.measure.bounds;
    Drawn d{{b.left - 1, b.top - 1, b.right + 1, b.bottom + 1}, {}, 0};
    d.width = uint32_t(d.picture.right - d.picture.left);
    const uint32_t height = uint32_t(d.picture.bottom - d.picture.top);
    // The filler 0xCD is neither blank nor ink, so a pixel that clearTextPicture() fails to write
    // shows up in the tests. Clearing must come before renderText(), which would otherwise draw
    // over the filler.
    d.pixels.assign(size_t(d.width) * height * 4, 0xCD);
    const CPixelTarget target{d.pixels.data(), size_t(d.width) * 4, d.width, height};
    clearTextPicture(target, {content.color, content.multiply});
    renderText(l.lines, content, l.measure, d.picture, glyphs, target);
    return d;
}

TEST(TextRender, GlyphsLandWhereTheLayoutPutThem)
{
    FakeGlyphs glyphs;
    CTextContent content = contentOf("A\rB");
    content.lineAlign = {1};
    const Drawn d = draw(content, glyphs);
    // Line 0 centred (advance 8): pen at -4, ink x -3..2, y -10..-1. Line 1 at y 14..23.
    EXPECT_EQ(d.picture, (CTextRect{-4, -11, 4, 25}));
    // The ink covers -3..3 by -10..24 with exclusive ends, and one pixel all round makes the
    // picture. The checks sit on both sides of the ink's edges: column 2 is inked and 3 is not,
    // row -1 is inked and 0 is not.
    EXPECT_EQ(d.alpha(-3, -10), 255);
    EXPECT_EQ(d.alpha(2, -1), 255);
    EXPECT_EQ(d.alpha(3, -1), 0);
    EXPECT_EQ(d.alpha(-3, 0), 0);
    EXPECT_EQ(d.alpha(-3, 14), 255);
    EXPECT_EQ(d.alpha(-3, 13), 0);
    const uint8_t* p = d.at(0, -5);
    EXPECT_EQ(p[0], 255); // the colour stays white
    EXPECT_EQ(p[2], 255);
}

TEST(TextRender, MissingGlyphsDrawAsFullStops)
{
    FakeGlyphs glyphs;
    glyphs.missing = {0x80};
    // Drawing has to replace the glyph just as measuring did, or the ink would not fit the bounds
    // the picture was made from.
    const Drawn d = draw(contentOf(std::string(1, char(0x80))), glyphs);
    EXPECT_EQ(d.picture, (CTextRect{0, -3, 4, 1}));
    EXPECT_EQ(d.alpha(1, -2), 255);
    EXPECT_EQ(d.alpha(2, -1), 255);
    EXPECT_EQ(d.alpha(3, -1), 0);
}

TEST(TextRender, OneBitGlyphsGiveTheColoursAlpha)
{
    FakeGlyphs glyphs;
    glyphs.noGray = true;
    CTextContent content = contentOf("A");
    content.color = 0x80102030;
    const Drawn d = draw(content, glyphs);
    // One-bit coverage is all or nothing, so ink takes the colour's own alpha, 0x80. The colour is
    // ARGB while the bytes run blue, green, red, alpha, hence red 0x10 at index 2.
    EXPECT_EQ(d.alpha(1, -10), 0x80);
    EXPECT_EQ(d.alpha(6, -1), 0x80);
    EXPECT_EQ(d.alpha(7, -1), 0);
    EXPECT_EQ(d.at(1, -10)[2], 0x10);
}

TEST(TextRender, MultiplyTextsAreWhiteWithoutInkAndTheColourWithIt)
{
    FakeGlyphs glyphs;
    CTextContent content = contentOf("A");
    content.multiply = true;
    content.color = 0xFF204060;
    const Drawn d = draw(content, glyphs);
    const uint8_t* blank = d.at(0, 0);
    EXPECT_EQ(blank[0], 255);
    EXPECT_EQ(blank[1], 255);
    EXPECT_EQ(blank[2], 255);
    const uint8_t* ink = d.at(3, -5);
    // The shift divides by 256, not 255, so full coverage ends one step above the colour: for red
    // 0x20, 223 x 255 >> 8 = 222, and 255 - 222 = 33. Blank pixels stay white, which changes
    // nothing when multiplied.
    EXPECT_EQ(ink[2], 255 - ((255 - 0x20) * 255 >> 8));
    EXPECT_EQ(ink[1], 255 - ((255 - 0x40) * 255 >> 8));
    EXPECT_EQ(ink[0], 255 - ((255 - 0x60) * 255 >> 8));
}

TEST(TextRender, GlyphsOutsideTheTargetAreClipped)
{
    FakeGlyphs glyphs;
    CTextContent content = contentOf("AAAA\rAAAA");
    Laid l = lay(content, glyphs);
    // A picture much smaller than the ink, placed so glyphs reach past every side.
    const CTextRect picture{10, -6, 16, 18};
    std::vector<uint8_t> pixels(6 * 24 * 4, 0);
    const CPixelTarget target{pixels.data(), 6 * 4, 6, 24};
    renderText(l.lines, content, l.measure, picture, glyphs, target);
    EXPECT_EQ(pixels[3], 255);         // (10, -6): ink of the second glyph
    EXPECT_EQ(pixels[(5 * 4) + 3], 0); // (15, -6): the gap between glyphs
}

} // namespace
} // namespace Tk3D
