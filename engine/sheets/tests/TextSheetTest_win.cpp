// Text sheets on a real device with Wine's GDI: texts in "Arial" are laid out, kerned and drawn
// from anti-aliased glyph outlines, and the back buffer is read back. Expected glyph metrics and
// kerning amounts come from GDI itself, so the tests hold for whatever face stands in for Arial.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/sheets/FontNames.h"
#include "engine/sheets/GdiGlyphSource_win.h"
#include "engine/sheets/TextSheet_win.h"
#include "engine/sheets/tests/SheetDevice_win.h"

namespace Tk3D {
namespace {

using namespace Testing;

constexpr float kSize = 24;

// GDI's own view of Arial at the test size: glyph metrics and kerning at the 256-pixel reference.
class ArialMetrics {
public:
    ArialMetrics()
    {
        m_dc = CreateCompatibleDC(nullptr);
        m_font = CreateFontA(-int(kSize), 0, 0, 0, 400, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_TT_ONLY_PRECIS,
                             CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, "Arial");
        m_former = SelectObject(m_dc, m_font);
    }
    ~ArialMetrics()
    {
        SelectObject(m_dc, m_former);
        DeleteObject(m_font);
        DeleteDC(m_dc);
    }
    GLYPHMETRICS glyph(char c) const
    {
        MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
        GLYPHMETRICS gm{};
        GetGlyphOutlineA(m_dc, uint8_t(c), GGO_GRAY8_BITMAP, &gm, 0, nullptr, &identity);
        return gm;
    }
    // The pair's amount at an em height of 256, as GetKerningPairsA gives it (0 without a pair).
    static int kerning256(char first, char second)
    {
        static const std::vector<KERNINGPAIR> pairs = [] {
            const HDC dc = CreateCompatibleDC(nullptr);
            const HFONT font = CreateFontA(-256, 0, 0, 0, 400, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_TT_ONLY_PRECIS, 0,
                                           ANTIALIASED_QUALITY, 0, "Arial");
            const HGDIOBJ former = SelectObject(dc, font);
            std::vector<KERNINGPAIR> read(GetKerningPairsA(dc, 0, nullptr));
            if (!read.empty())
                read.resize(GetKerningPairsA(dc, DWORD(read.size()), read.data()));
            SelectObject(dc, former);
            DeleteObject(font);
            DeleteDC(dc);
            return read;
        }();
        for (const KERNINGPAIR& k : pairs)
            if (k.wFirst == uint8_t(first) && k.wSecond == uint8_t(second))
                return k.iKernAmount;
        return 0;
    }
    int lineGap() const
    {
        std::vector<uint8_t> bytes(GetOutlineTextMetricsA(m_dc, 0, nullptr));
        auto* metrics = reinterpret_cast<OUTLINETEXTMETRICA*>(bytes.data());
        return bytes.empty() || !GetOutlineTextMetricsA(m_dc, UINT(bytes.size()), metrics) ? 0
                                                                                           : int(metrics->otmLineGap);
    }
    static int kerningAtSize(char first, char second)
    {
        return int(std::lround(kSize * float(kerning256(first, second)) / 256.0f));
    }
    // The pen advance of a line of plain characters, auto-kerned.
    int advance(const std::string& line) const
    {
        int pen = 0;
        for (size_t i = 0; i < line.size(); ++i) {
            pen += glyph(line[i]).gmCellIncX;
            if (i + 1 < line.size())
                pen += kerningAtSize(line[i], line[i + 1]);
        }
        return pen;
    }

private:
    HDC m_dc;
    HFONT m_font;
    HGDIOBJ m_former;
};

JPtr<JTextSheetImage> arialText(const std::string& text, std::vector<int32_t> align = {0}, bool autoKerning = true)
{
    auto image = makeJ<JTextSheetImage>();
    image->charset = ANSI_CHARSET;
    image->faces = {{"Arial", 400, false}};
    CTextStyle style;
    style.size = kSize;
    style.autoKerning = autoKerning;
    image->styles = {style};
    image->text = text;
    image->lineAlign = std::move(align);
    return image;
}

// The ink of a read-back area: the box of pixels brighter than `threshold`, and how many of
// them are neither black nor white.
struct Ink {
    int left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN; // inclusive
    int partial = 0;
    bool any() const { return right >= left; }
};

class TextSheetOnDevice : public SheetDeviceTest {
protected:
    TextSheetOnDevice() : SheetDeviceTest(320, 160) {}

    // A text sheet whose anchor sits at (x, y) of the back buffer.
    JPtr<JTextSheet> placed(JTextSheetImage* image, float x, float y)
    {
        auto sheet = makeJ<JTextSheet>(image);
        sheet->setTransform(CMatrix::translation(x, y, 0));
        return sheet;
    }
    JPtr<JScene> sceneWith(std::initializer_list<JNode*> nodes)
    {
        JPtr<JScene> scene = pixelScene();
        for (JNode* n : nodes)
            scene->addChild(n);
        return scene;
    }
    Ink inkIn(int x0, int y0, int x1, int y1, int threshold = 24) const
    {
        Ink ink;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const int v = greenOf(at(x, y));
                if (v > 8 && v < 247)
                    ++ink.partial;
                if (v <= threshold)
                    continue;
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
        }
        return ink;
    }
    std::vector<uint32_t> area(int x0, int y0, int x1, int y1) const
    {
        std::vector<uint32_t> out;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                out.push_back(at(x, y));
        return out;
    }
};

TEST_F(TextSheetOnDevice, KerningDrawsPairsAsCloseAsTheFontSays)
{
    const int shift = ArialMetrics::kerningAtSize('A', 'V');
    ASSERT_NE(ArialMetrics::kerning256('A', 'V'), 0) << "the font offers no kerning pair A V";
    auto kerned = arialText("AV");
    auto plain = arialText("AV", {0}, false);
    drawFrame(sceneWith({placed(kerned.get(), 20, 60).get()}).get());
    const Ink withKerning = inkIn(0, 0, 160, 160);
    drawFrame(sceneWith({placed(plain.get(), 20, 60).get()}).get());
    const Ink without = inkIn(0, 0, 160, 160);
    ASSERT_TRUE(withKerning.any());
    EXPECT_EQ(withKerning.left, without.left);
    EXPECT_EQ(withKerning.right - without.right, shift);
    EXPECT_EQ(kerned->width() - plain->width(), shift);

    // The cache holds the amount as a fraction of the size.
    const CKerningTable& table = getKerningTable({"Arial", 400, false}, ANSI_CHARSET,
                                                 [] { return std::vector<CKerningPair>{}; });
    ASSERT_TRUE(table.count(kerningKey('A', 'V')));
    EXPECT_FLOAT_EQ(table.at(kerningKey('A', 'V')), float(ArialMetrics::kerning256('A', 'V')) / 256.0f);
}

TEST_F(TextSheetOnDevice, TwoAlignedLinesDrawTheirInkWhereTheLayoutSays)
{
    const float anchorX = 160, anchorY = 50;
    auto image = arialText("AVAV\rTo", {1, 2});
    drawFrame(sceneWith({placed(image.get(), anchorX, anchorY).get()}).get());
    saveShot("two_lines");

    // The layout, from GDI's own metrics: line 0 centred, line 1 right-aligned, one line height
    // (the font's, leading 0) apart.
    const ArialMetrics arial;
    ASSERT_EQ(image->lines.size(), 2u);
    const int advance0 = arial.advance("AVAV"), advance1 = arial.advance("To");
    EXPECT_EQ(image->lines[0].originX, -(advance0 / 2));
    EXPECT_EQ(image->lines[1].originX, -advance1);
    EXPECT_EQ(image->lines[0].originY, 0);
    EXPECT_EQ(image->lines[1].originY, styleLineHeight(image->styles[0], arial.lineGap()));
    EXPECT_TRUE(image->grayGlyphs());

    // Where each line's ink must lie: from the first glyph's black box to the last one's.
    const auto expectLine = [&](const std::string& text, int originX, int originY, int y0, int y1) {
        int pen = int(anchorX) + originX;
        const int baseline = int(anchorY) + originY;
        const GLYPHMETRICS first = arial.glyph(text.front());
        const int left = pen + first.gmptGlyphOrigin.x;
        for (size_t i = 0; i + 1 < text.size(); ++i)
            pen += arial.glyph(text[i]).gmCellIncX + ArialMetrics::kerningAtSize(text[i], text[i + 1]);
        const GLYPHMETRICS last = arial.glyph(text.back());
        const int right = pen + last.gmptGlyphOrigin.x + int(last.gmBlackBoxX) - 1;
        int top = INT32_MAX;
        for (char c : text)
            top = std::min(top, baseline - int(arial.glyph(c).gmptGlyphOrigin.y));
        const Ink ink = inkIn(0, y0, 320, y1);
        ASSERT_TRUE(ink.any()) << text;
        EXPECT_NEAR(ink.left, left, 1) << text;
        EXPECT_NEAR(ink.right, right, 1) << text;
        EXPECT_NEAR(ink.top, top, 1) << text;
        EXPECT_LE(ink.bottom, baseline + 1) << text; // no descenders in these lines
        EXPECT_GE(ink.bottom, baseline - 2) << text;
    };
    const int secondBaseline = int(anchorY) + image->lines[1].originY;
    expectLine("AVAV", image->lines[0].originX, 0, 0, secondBaseline - int(kSize) + 2);
    expectLine("To", image->lines[1].originX, image->lines[1].originY, secondBaseline - int(kSize) + 2, 160);

    // The centred line sits around the anchor, the right-aligned one ends at it.
    const Ink line0 = inkIn(0, 0, 320, secondBaseline - int(kSize) + 2);
    EXPECT_NEAR((line0.left + line0.right) / 2.0, anchorX, 4);
    const Ink line1 = inkIn(0, secondBaseline - int(kSize) + 2, 320, 160);
    EXPECT_NEAR(line1.right, anchorX, 4);

    // All ink lies inside the picture, which is the ink's bounds grown by a pixel.
    const Ink all = inkIn(0, 0, 320, 160, 0);
    EXPECT_GE(all.left, int(anchorX + image->left()));
    EXPECT_LT(all.right, int(anchorX + image->right()));
    EXPECT_GE(all.top, int(anchorY + image->top()));
    EXPECT_LT(all.bottom, int(anchorY + image->bottom()));
    // Anti-aliased: many edge pixels are partly covered.
    EXPECT_GT(all.partial, 40);
}

TEST_F(TextSheetOnDevice, SetTextLeavesACloneThatSharedTheImageUnchanged)
{
    auto image = arialText("One");
    JPtr<JTextSheet> sheet = placed(image.get(), 20, 40);
    JPtr<JSceneGraphObject> copy = sheet->clone();
    auto* clone = static_cast<JTextSheet*>(copy.get());
    clone->setTransform(CMatrix::translation(20, 110, 0));
    EXPECT_EQ(clone->textImage(), sheet->textImage());
    JPtr<JScene> scene = sceneWith({sheet.get(), clone});

    drawFrame(scene.get());
    const std::vector<uint32_t> cloneBefore = area(0, 80, 320, 160);
    const std::vector<uint32_t> sheetBefore = area(0, 0, 320, 80);

    JTextSheet::setText(sheet.get(), "Two", true);
    EXPECT_NE(sheet->textImage(), image.get());
    EXPECT_EQ(sheet->textImage()->text, "Two");
    EXPECT_EQ(clone->textImage(), image.get());
    EXPECT_EQ(image->text, "One");

    drawFrame(scene.get());
    EXPECT_EQ(area(0, 80, 320, 160), cloneBefore);
    EXPECT_NE(area(0, 0, 320, 80), sheetBefore);
    EXPECT_TRUE(inkIn(0, 0, 320, 80).any());
}

TEST_F(TextSheetOnDevice, SettingTheSameTextAgainChangesNothingWhenAsked)
{
    auto image = arialText("Same");
    JPtr<JTextSheet> sheet = placed(image.get(), 20, 40);
    const JPtr<JScene> scene = sceneWith({sheet.get()}); // a scene that goes invalidates its sheets
    drawFrame(scene.get());
    JTextSheet::setText(sheet.get(), "Same", true);
    EXPECT_EQ(sheet->textImage(), image.get());
    EXPECT_EQ(sheet->getImage().get(), image.get());
    JTextSheet::setText(sheet.get(), "Same", false);
    EXPECT_NE(sheet->textImage(), image.get());
    EXPECT_EQ(sheet->textImage()->text, "Same");
    EXPECT_EQ(sheet->textImage()->faces.size(), 1u);
    JTextSheet::setText(nullptr, "Nothing", false);
    JPtr<JTextSheet> bare = makeJ<JTextSheet>(nullptr);
    JTextSheet::setText(bare.get(), "Nothing", false);
    EXPECT_EQ(bare->textImage(), nullptr);
}

TEST_F(TextSheetOnDevice, StyleEscapesThatNameNoStyleDrawLikeNone)
{
    // Letters without a kerning pair: an escape between them takes the pair's place.
    auto plain = arialText("HI");
    drawFrame(sceneWith({placed(plain.get(), 20, 60).get()}).get());
    const std::vector<uint32_t> expected = pixels;
    auto escaped = arialText(std::string("H\x0e\x09") + std::string(1, '\x0e') + std::string(1, '\0') + "I\x0e");
    drawFrame(sceneWith({placed(escaped.get(), 20, 60).get()}).get());
    EXPECT_EQ(pixels, expected);
}

TEST_F(TextSheetOnDevice, MultiplyTextsDarkenTheirBackgroundOnlyWhereInked)
{
    auto image = arialText("MMM");
    image->multiply = true;
    image->color = 0xFF000000;
    drawFrame(sceneWith({placed(image.get(), 20, 60).get()}).get(), 0xC0A080);
    EXPECT_EQ(image->format(), D3DFMT_X8R8G8B8);
    EXPECT_EQ(at(10, 10), 0xC0A080u);                                          // outside the picture
    EXPECT_EQ(at(int(20 + image->left()), int(60 + image->top())), 0xC0A080u); // white inside it keeps the background
    int darkest = 255;
    for (int y = 30; y < 70; ++y)
        for (int x = 20; x < 120; ++x)
            darkest = std::min(darkest, redOf(at(x, y)));
    EXPECT_LT(darkest, 8); // full ink of a black text
}

TEST_F(TextSheetOnDevice, BlankTextsHaveNoPicture)
{
    for (const char* text : {"", "    "}) {
        auto image = arialText(text);
        drawFrame(sceneWith({placed(image.get(), 20, 60).get()}).get(), 0x102030);
        EXPECT_EQ(image->width(), 0) << '"' << text << '"';
        EXPECT_TRUE(image->tiles().empty());
        EXPECT_EQ(at(25, 55), 0x102030u);
    }
    auto noStyles = arialText("Text");
    noStyles->styles.clear();
    drawFrame(sceneWith({placed(noStyles.get(), 20, 60).get()}).get());
    EXPECT_EQ(noStyles->width(), 0);
}

TEST_F(TextSheetOnDevice, ChangingTheTextOfAnImageInPlaceRedrawsIt)
{
    auto image = arialText("I");
    JPtr<JTextSheet> sheet = placed(image.get(), 20, 60);
    JPtr<JScene> scene = sceneWith({sheet.get()});
    // Asked for its rectangle before it is drawn, the sheet measures its text.
    CBoundingBoxf box;
    sheet->getRect(box);
    EXPECT_EQ(box, (CBoundingBoxf{{image->left(), image->top(), 0}, {image->right(), image->bottom(), 0}}));
    EXPECT_LT(box.min.y, -10.0f);
    drawFrame(scene.get());
    const int narrow = image->width();
    image->text = "WWW";
    image->invalidate();
    drawFrame(scene.get());
    EXPECT_GT(image->width(), narrow + 30);
    EXPECT_GT(inkIn(0, 0, 320, 160).right, 20 + 40);
}

TEST(PostScriptFonts, TheInstalledFontsAreFoundByTheirPostScriptNames)
{
    buildPostScriptFontMap();
    const auto& fonts = postScriptFonts();
    ASSERT_FALSE(fonts.empty());
    const auto regular = fonts.find("DejaVuSans");
    ASSERT_NE(regular, fonts.end());
    EXPECT_EQ(regular->second.name, "DejaVu Sans");
    EXPECT_EQ(regular->second.weight, 400);
    EXPECT_FALSE(regular->second.italic);
    const auto bold = fonts.find("DejaVuSans-Bold");
    ASSERT_NE(bold, fonts.end());
    EXPECT_EQ(bold->second.weight, 700);
    const size_t count = fonts.size();
    buildPostScriptFontMap(); // built once
    EXPECT_EQ(fonts.size(), count);
}

} // namespace
} // namespace Tk3D
