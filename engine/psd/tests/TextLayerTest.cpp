/*
 * Checks two readers of text layers, one for the old binary block and one for engine data. The
 * tests describe a layer in a CTySTestText or CEngineTestText, turn it into bytes with
 * oldTextBlock or engineData, and read it back through readOld or walk, so writer and reader must
 * agree. Old blocks with unknown marks throw, while engine data with missing structure gives an
 * empty optional. The EngineData tests also depend on a font table that their fixture fills and
 * clears.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/psd/LayerChannels.h"
#include "engine/psd/TextLayer.h"
#include "engine/psd/tests/PSDWriter.h"
#include "engine/sheets/FontNames.h"

namespace Tk3D {
namespace {

using namespace Testing;

// The names are fixed because the error tests compare whole messages that contain them.
CTextLayerSource source(uint8_t opacity = 255)
{
    CTextLayerSource s;
    s.fileName = "menu.psd";
    s.layerName = "title";
    s.opacity = opacity;
    return s;
}

CTextLayer readOld(const CTySTestText& text, uint8_t opacity = 255)
{
    const std::vector<uint8_t> block = oldTextBlock(text);
    return readOldTextLayer(CBigEndianByteReader(block), source(opacity));
}

// Input that reads without a format error gives "no error", so a rule that is no longer enforced
// shows up as a string mismatch.
std::string oldError(const CTySTestText& text)
{
    try {
        readOld(text);
    } catch (const CPSDFormatError& e) {
        return e.what();
    }
    return "no error";
}

TEST(OldTextLayer, ReadsFacesStylesTextAndTransform)
{
    CTySTestText text;
    // Only the translation is rounded: 10.4 becomes 10 and 20.6 becomes 21.
    text.transform = {2, 0, 0, 2, 10.4, 20.6};
    text.faces = {{7, "Arial", "Regular"}, {9, "Times", "Bold Italic"}};
    // Styles name their face by mark, not by position: mark 7 resolves to face 0 and mark 9 to
    // face 1.
    text.styles = {{3, 7, 10, 1, 2, 3, 4, 1, 0}, {4, 9, 20, 0, 0, 0, 0, 0, 1}};
    // The scale multiplies the style's measures: size 10 gives 15, spacing 1 gives 1.5, tracking 2
    // gives 3.
    text.scale = 1.5;
    // The text starts in style 0, so 'a' with mark 3 needs no escape. 'b' with mark 4 switches to
    // index 1, and 'c' switches back. Alignment 65535 is read as 2.
    text.lines = {{1, {{'a', 3}, {'\r', 3}}}, {65535, {{'b', 4}, {'c', 3}}}};
    const CTextLayer layer = readOld(text);
    const CTextContent& c = layer.content;
    ASSERT_EQ(c.faces.size(), 2u);
    EXPECT_EQ(c.faces[0].name, "Arial");
    EXPECT_EQ(c.faces[0].weight, 400);
    EXPECT_FALSE(c.faces[0].italic);
    EXPECT_EQ(c.faces[1].name, "Times");
    EXPECT_EQ(c.faces[1].weight, 700);
    EXPECT_TRUE(c.faces[1].italic);
    ASSERT_EQ(c.styles.size(), 2u);
    EXPECT_EQ(c.styles[0].face, 0u);
    EXPECT_FLOAT_EQ(c.styles[0].size, 15);
    EXPECT_FLOAT_EQ(c.styles[0].spacing, 1.5f);
    EXPECT_FLOAT_EQ(c.styles[0].tracking, 3);
    EXPECT_FLOAT_EQ(c.styles[0].leading, 4.5f);
    EXPECT_FLOAT_EQ(c.styles[0].baselineShift, 6);
    EXPECT_TRUE(c.styles[0].autoKerning);
    EXPECT_EQ(c.styles[1].face, 1u);
    EXPECT_TRUE(c.styles[1].flag);
    // A CR becomes CR LF; style changes are escapes (index + 1), kept across lines.
    EXPECT_EQ(c.text, std::string("a\r\n\x0E\x02"
                                  "b\x0E\x01"
                                  "c"));
    EXPECT_EQ(c.lineAlign, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(layer.transform(0, 0), 2);
    EXPECT_EQ(layer.transform(3, 0), 10);
    EXPECT_EQ(layer.transform(3, 1), 21);
}

TEST(OldTextLayer, FauxEntriesMakeBoldItalicCopies)
{
    CTySTestText text;
    text.faces = {{1, "Arial", "Regular"}};
    text.styles = {{5, 1}, {6, 1}};
    text.lines = textLines("ab", 5);
    // Flags 3 give the style with mark 5 a bold italic copy of its face, appended as face 1. Face
    // 0 stays in the list because the other style still uses it.
    text.faux = {{{5, 3}, {6, 0}}};
    const CTextContent c = readOld(text).content;
    ASSERT_EQ(c.faces.size(), 2u);
    EXPECT_EQ(c.faces[1].name, "Arial");
    EXPECT_EQ(c.faces[1].weight, 600);
    EXPECT_TRUE(c.faces[1].italic);
    EXPECT_EQ(c.styles[0].face, 1u);
    EXPECT_EQ(c.styles[1].face, 0u); // flags 0: ignored
}

struct CColourCase {
    uint16_t space;
    // Components are reduced from 16 bits to 8: 32768 of 65535 is about 127.5 of 255 and gives
    // 0x80. In space 2 they are inverted, so 65535 means no ink and 0 full ink.
    std::array<uint16_t, 4> components;
    uint32_t expected;
};

class OldTextColour : public testing::TestWithParam<CColourCase> {};

TEST_P(OldTextColour, AlphaIsTheLayerOpacity)
{
    CTySTestText text;
    text.lines = textLines("x");
    text.colorSpace = GetParam().space;
    text.components = GetParam().components;
    EXPECT_EQ(readOld(text, 0x80).content.color, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Spaces, OldTextColour,
                         testing::Values(CColourCase{0, {65535, 32768, 0, 0}, 0x80FF8000u},
                                         CColourCase{1, {0, 0, 32768, 0}, 0x80808080u},           // grey
                                         CColourCase{8, {21845, 65535, 65535, 0}, 0x8000FF00u},   // hue 1/3: green
                                         CColourCase{2, {65535, 0, 65535, 65535}, 0x80FF00FFu})); // full magenta ink

// The byte after an escape holds index + 1, so 255 selects index 254 and no later style can be
// reached. Giving 300 characters a style each runs past that limit.
TEST(OldTextLayer, StylesPastTheLastEscapeKeepTheLastOne)
{
    CTySTestText text;
    text.styles.clear();
    std::string chars;
    for (uint16_t i = 0; i < 300; ++i) {
        text.styles.push_back({i, 0});
        chars += 'a';
    }
    text.lines.resize(1);
    for (uint16_t i = 0; i < 300; ++i)
        text.lines[0].characters.emplace_back('a', i);
    const std::string t = readOld(text).content.text;
    size_t escapes = 0;
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        if (t[i] == char(kTextStyleEscape)) {
            // A zero here would mean that index + 1 had wrapped, as 255 + 1 does in one byte.
            EXPECT_NE(t[i + 1], 0);
            ++escapes;
            // Skips the index byte, which can equal the escape itself: index 13 is written as 14,
            // or 0x0E, and would be counted as another escape.
            ++i;
        }
    }
    EXPECT_EQ(escapes, 254u); // styles 1..254, then 255 for all the others
    const size_t last = t.rfind(char(kTextStyleEscape));
    EXPECT_EQ(uint8_t(t[last + 1]), 255);
    EXPECT_EQ(t.size() - last - 2, 300u - 254); // styles 254..299 all drawn with the last one
}

TEST(OldTextLayer, ErrorsNameFileAndLayer)
{
    CTySTestText badFace;
    badFace.styles = {{0, 99}};
    EXPECT_EQ(oldError(badFace), "File menu.psd, layer title: face mark binding error");

    CTySTestText badStyle;
    badStyle.lines = {{0, {{'a', 42}}}};
    EXPECT_EQ(oldError(badStyle), "File menu.psd, layer title: style mark binding error");

    CTySTestText badFaux;
    badFaux.lines = textLines("a");
    badFaux.faux = {{{42, 1}}};
    EXPECT_EQ(oldError(badFaux), "File menu.psd, layer title: style mark binding error (faux table)");

    CTySTestText badSpace;
    badSpace.colorSpace = 5;
    EXPECT_EQ(oldError(badSpace), "File menu.psd, layer title: invalid color space 5 (neither 0-RGB, nor 1,2-HSB)");

    CTySTestText badAlign;
    // The line has no characters, so the alignment is checked even where there is nothing to draw.
    badAlign.lines = {{7, {}}};
    EXPECT_EQ(oldError(badAlign), "File menu.psd, layer title: unknown line alignment 7");
}

TEST(OldTextLayer, CountsAreCheckedAgainstTheBlock)
{
    CTySTestText text;
    text.lines = textLines("abc");
    // The cuts run from 0 to size - 4, so blocks that lack three bytes or fewer are not tried.
    const std::vector<uint8_t> block = oldTextBlock(text);
    // Every cut of the block fails inside the reader, never past it (ASan).
    for (size_t cut = 0; cut < block.size() - 3; ++cut)
        EXPECT_THROW(readOldTextLayer(CBigEndianByteReader(block.data(), cut), source()), CByteReadError) << cut;
    // A face count far larger than the block.
    std::vector<uint8_t> huge = block;
    // Offsets 52 and 53 become 0xFF, so the count reads 65535 while the block keeps its size.
    huge[2 + 48 + 2] = 0xFF;
    huge[2 + 48 + 3] = 0xFF;
    EXPECT_THROW(readOldTextLayer(CBigEndianByteReader(huge), source()), CByteReadError);
}

// Engine data.

std::optional<CTextLayer> walk(const CEngineTestText& text, const CMatrix& transform = CMatrix())
{
    // The string must live through the call, because the reader is given a pointer and a size.
    const std::string data = engineData(text);
    return readTextEngineData({reinterpret_cast<const uint8_t*>(data.data()), data.size()}, transform, source());
}

// The font table outlives a single test, so without the clearing in TearDown later tests would see
// these entries.
class EngineData : public testing::Test {
protected:
    void SetUp() override
    {
        postScriptFonts()["ArialMT"] = {"Arial", 400, false};
        postScriptFonts()["Arial-BoldItalicMT"] = {"Arial", 700, true};
    }
    void TearDown() override { postScriptFonts().clear(); }
};

TEST_F(EngineData, RunsOfFiveAndThreeGiveTheEscape)
{
    CEngineTestText text;
    text.text = u"Helloabc\r";
    // A run holds a length, a font index, a size and a colour in the order alpha, red, green,
    // blue. The lengths 5 + 3 leave the ninth character, the closing CR, outside the runs.
    text.styleRuns = {{5, 0, 24, {1, 1, 0, 0}}, {3, 1, 12, {1, 0, 0, 1}}};
    text.fonts = {"ArialMT", "Arial-BoldItalicMT"};
    const auto layer = walk(text);
    ASSERT_TRUE(layer);
    const CTextContent& c = layer->content;
    EXPECT_EQ(c.text, std::string("Hello\x0E\x02"
                                  "abc")); // the closing CR is removed
    EXPECT_EQ(c.color, 0xFF0000FFu);       // the last run with characters
    ASSERT_EQ(c.styles.size(), 2u);
    EXPECT_FLOAT_EQ(c.styles[0].size, 24);
    EXPECT_FLOAT_EQ(c.styles[1].size, 12);
    ASSERT_EQ(c.faces.size(), 2u);
    EXPECT_EQ(c.faces[1].weight, 700);
    EXPECT_TRUE(c.faces[1].italic);
    EXPECT_EQ(c.styles[1].face, 1u);
    EXPECT_FALSE(c.multiply);
}

TEST_F(EngineData, ZeroLengthRunAddsNothing)
{
    CEngineTestText text;
    text.text = u"abcd";
    // The empty run still gets a style, as styles[1] below shows, but it adds no escape and its
    // green does not replace the red.
    text.styleRuns = {{4, 0, 10, {1, 1, 0, 0}}, {0, 0, 10, {1, 0, 1, 0}}};
    const auto layer = walk(text);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->content.text, "abcd");
    EXPECT_EQ(layer->content.color, 0xFFFF0000u);
    ASSERT_EQ(layer->content.faces.size(), 1u); // one font, one face
    EXPECT_EQ(layer->content.styles[1].face, 0u);
}

TEST_F(EngineData, MissingFontGivesThePostScriptNameAt400)
{
    CEngineTestText text;
    text.text = u"x";
    text.styleRuns = {{1, 0}};
    text.fonts = {"NoSuchFont-Black"};
    const auto layer = walk(text);
    ASSERT_TRUE(layer);
    ASSERT_EQ(layer->content.faces.size(), 1u);
    EXPECT_EQ(layer->content.faces[0].name, "NoSuchFont-Black");
    EXPECT_EQ(layer->content.faces[0].weight, 400);
    EXPECT_FALSE(layer->content.faces[0].italic);
}

TEST_F(EngineData, JustificationMapsToLineAlignment)
{
    CEngineTestText text;
    text.text = u"a\rb\rc";
    // A paragraph is an alignment and a length that includes its CR: 2 + 2 + 1 = 5. Alignments 1
    // and 2 trade places in lineAlign, whereas the old block keeps 1 as 1.
    text.paragraphs = {{0, 2}, {1, 2}, {2, 1}};
    text.styleRuns = {{5, 0}};
    const auto layer = walk(text);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->content.lineAlign, (std::vector<int32_t>{0, 2, 1}));

    text.paragraphs = {{3, 5}};
    try {
        walk(text);
        FAIL() << "no error";
    } catch (const CPSDFormatError& e) {
        EXPECT_STREQ(e.what(), "File menu.psd, layer title: unknown line alignment 3");
    }
}

TEST_F(EngineData, RunsStopAtTheEndOfTheText)
{
    CEngineTestText text;
    text.text = u"abc";
    // The second run claims 100 characters, but only one is left after the first, so it is cut to
    // 'c'.
    text.styleRuns = {{2, 0}, {100, 0}};
    const auto layer = walk(text);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->content.text, std::string("ab\x0E\x02"
                                               "c"));
}

TEST_F(EngineData, TranslationIsRounded)
{
    CEngineTestText text;
    text.text = u"a";
    text.styleRuns = {{1, 0}};
    CMatrix m;
    m(0, 0) = 0.5f;
    m(3, 0) = 10.5f;
    m(3, 1) = -3.7f;
    const auto layer = walk(text, m);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->transform(0, 0), 0.5f);
    EXPECT_EQ(layer->transform(3, 0), 10.0f); // to even
    EXPECT_EQ(layer->transform(3, 1), -4.0f);
}

TEST_F(EngineData, MissingStructureGivesNothing)
{
    CEngineTestText noStyles;
    noStyles.text = u"a";
    noStyles.styleRun = false;
    EXPECT_FALSE(walk(noStyles));

    CEngineTestText noFont;
    noFont.text = u"a";
    noFont.styleRuns = {{1, 5}}; // font 5 of a set of one
    EXPECT_FALSE(walk(noFont));

    // Wrong shapes, such as a list at the top or a number in place of a dictionary, must give an
    // empty optional and not an exception.
    for (const char* data : {"", "[1 2]", "<< /EngineDict 5 >>", "<< /EngineDict << /Editor << >> >> >>"})
        EXPECT_FALSE(readTextEngineData({reinterpret_cast<const uint8_t*>(data), strlen(data)}, CMatrix(), source()));
}

TEST(TextColours, HsbAndCmyk)
{
    EXPECT_EQ(hsbToColor(255, 0, 1, 1), 0xFFFF0000u);
    EXPECT_EQ(hsbToColor(255, 0.5, 1, 1), 0xFF00FFFFu);
    EXPECT_EQ(hsbToColor(255, 1.0 / 6, 1, 1), 0xFFFFFF00u);
    EXPECT_EQ(hsbToColor(7, 0.3, 0, 0.5), 0x07808080u);
    EXPECT_EQ(cmykToColor(255, 0, 0, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(cmykToColor(255, 0, 0, 0, 1), 0xFF000000u);
    EXPECT_EQ(cmykToColor(255, 1, 0, 0, 0), 0xFF00FFFFu);
    // A channel is (1 - ink) * (1 - black): red is 0.25 * 255 = 63.75, giving 0x40, and green is
    // 127.5, giving 0x7F, unlike the 0x80 that HSB gives for one half.
    EXPECT_EQ(cmykToColor(255, 0.5, 0, 0, 0.5), 0xFF407F7Fu);
}

} // namespace
} // namespace Tk3D
