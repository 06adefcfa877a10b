/*
 * Draws tiny hand-made glyph bitmaps into a 4 x 3 picture and checks the resulting bytes. Each
 * test clears the picture first, since drawing builds on the empty pixels that clearing leaves:
 * the text colour with alpha 0, or white with alpha 0 for multiply texts. The expected values pin
 * down the integer rounding of coverage, the adding up of overlaps, and the clipping at the edges
 * of both target and bitmap.
 */
#include "engine/sheets/GlyphCoverage.h"

#include <gtest/gtest.h>

#include <vector>

namespace Tk3D {
namespace {

// A 4 x 3 picture with a pitch of 5 pixels, filled with a marker byte.
struct Picture {
    // Each row is 20 bytes for 16 bytes of pixels, so the fifth pixel shows whether a write
    // respects the width or covers the pitch.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(3 * 20, 0xCD);
    CPixelTarget target{bytes.data(), 20, 4, 3};
    const uint8_t* at(uint32_t x, uint32_t y) const { return target.pixel(x, y); }
};

TEST(GlyphCoverage, ClearingWritesTheEmptyPixelAcrossThePitch)
{
    Picture normal;
    clearTextPicture(normal.target, {0x80112233, false});
    Picture multiply;
    clearTextPicture(multiply.target, {0x80112233, true});
    for (uint32_t y = 0; y < 3; ++y) {
        // Runs to 5, not 4, to include the padding pixel, which clearing must write too.
        for (uint32_t x = 0; x < 5; ++x) {
            const uint8_t* n = normal.bytes.data() + y * 20 + x * 4;
            // Bytes lie in the order blue, green, red, alpha. The colour is already there under
            // alpha 0, and its own alpha of 0x80 is not.
            EXPECT_EQ((std::vector<uint8_t>(n, n + 4)), (std::vector<uint8_t>{0x33, 0x22, 0x11, 0}));
            const uint8_t* m = multiply.bytes.data() + y * 20 + x * 4;
            EXPECT_EQ((std::vector<uint8_t>(m, m + 4)), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0}));
        }
    }
}

TEST(GlyphCoverage, EightBitCoverageIsScaledByTheColoursAlpha)
{
    struct Case {
        uint8_t source;
        uint32_t color;
        uint8_t alpha;
    };
    // Coverage runs from 0 to 64 and is cut down, not rounded: 32 gives 32 x 255 / 64 = 127.5,
    // stored as 127, and 1 gives 3. The colour's alpha then scales it, so 16 of 64 at alpha 0x40
    // leaves 16.
    const Case cases[] = {
        {64, 0xFFFFFFFF, 255}, {32, 0xFFFFFFFF, 127}, {1, 0xFFFFFFFF, 3},
        {64, 0x80FFFFFF, 128}, {0, 0xFFFFFFFF, 0},    {16, 0x40000000, 16},
    };
    for (const Case& c : cases) {
        Picture p;
        clearTextPicture(p.target, {c.color, false});
        const uint8_t bitmap[4] = {c.source, 0, 0, 0};
        drawGlyph(p.target, 1, 1, 1, 1, GlyphDepth::Gray8, bitmap, 4, {c.color, false});
        EXPECT_EQ(p.at(1, 1)[3], c.alpha) << int(c.source) << " " << std::hex << c.color;
    }
}

TEST(GlyphCoverage, OverlappingGlyphsAddUpToFull)
{
    Picture p;
    clearTextPicture(p.target, {0xFFFFFFFF, false});
    const uint8_t half[4] = {40, 40, 0, 0};
    drawGlyph(p.target, 0, 0, 2, 1, GlyphDepth::Gray8, half, 4, {0xFFFFFFFF, false});
    drawGlyph(p.target, 1, 0, 2, 1, GlyphDepth::Gray8, half, 4, {0xFFFFFFFF, false});
    // 40 of 64 is 159. Where both glyphs cover a pixel the sum of 318 stops at 255 instead of
    // wrapping round to 62.
    EXPECT_EQ(p.at(0, 0)[3], 159);
    EXPECT_EQ(p.at(1, 0)[3], 255);
    EXPECT_EQ(p.at(2, 0)[3], 159);
}

TEST(GlyphCoverage, OneBitRowsReadFromTheHighestBit)
{
    Picture p;
    clearTextPicture(p.target, {0xC0FFFFFF, false});
    // Two rows of 4-byte padded bits: 1010, 0101.
    const uint8_t bits[8] = {0xA0, 0, 0, 0, 0x50, 0, 0, 0};
    drawGlyph(p.target, 0, 0, 4, 2, GlyphDepth::Mono, bits, 8, {0xC0FFFFFF, false});
    // A set bit counts as full coverage, so it takes the colour's alpha 0xC0 unchanged.
    const uint8_t expected[2][4] = {{0xC0, 0, 0xC0, 0}, {0, 0xC0, 0, 0xC0}};
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(p.at(x, y)[3], expected[y][x]) << x << "," << y;
}

TEST(GlyphCoverage, MultiplyPixelsMoveFromWhiteTowardsTheColour)
{
    Picture p;
    clearTextPicture(p.target, {0xFF000000, true});
    const uint8_t bitmap[4] = {64, 32, 0, 0};
    drawGlyph(p.target, 0, 0, 3, 1, GlyphDepth::Gray8, bitmap, 4, {0xFF804000, true});
    const uint8_t* full = p.at(0, 0);
    EXPECT_EQ(full[3], 255);
    // Each channel loses (255 - colour) x alpha >> 8. Red 0x80 loses 127 x 255 >> 8 = 126 and ends
    // at 129. The shift divides by 256, so even black at full coverage ends at 1, not 0.
    EXPECT_EQ(full[2], 255 - (127 * 255 >> 8));
    EXPECT_EQ(full[1], 255 - (191 * 255 >> 8));
    EXPECT_EQ(full[0], 255 - (255 * 255 >> 8));
    const uint8_t* half = p.at(1, 0);
    // In multiply pictures alpha still records the coverage: 32 of 64 is 127, which takes the blue
    // channel down by 126 to 129.
    EXPECT_EQ(half[3], 127);
    EXPECT_EQ(half[0], 255 - (255 * 127 >> 8));
    const uint8_t* none = p.at(2, 0);
    EXPECT_EQ((std::vector<uint8_t>(none, none + 4)), (std::vector<uint8_t>{255, 255, 255, 0}));
}

TEST(GlyphCoverage, GlyphsAreClippedToTheTarget)
{
    const uint8_t full[16 * 4] = {64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64,
                                  64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64,
                                  64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64,
                                  64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64};
    // The glyph is 16 x 4. At (-2, -3) only its last row reaches the picture, across all 4
    // columns; at (-1, -1) three rows do, giving 12.
    const struct {
        int32_t x, y;
        int inked;
    } cases[] = {{-2, -3, 4}, {3, 2, 1}, {-20, 0, 0}, {0, 40, 0}, {-1, -1, 12}, {4, 0, 0}};
    for (const auto& c : cases) {
        Picture p;
        clearTextPicture(p.target, {0xFFFFFFFF, false});
        drawGlyph(p.target, c.x, c.y, 16, 4, GlyphDepth::Gray8, full, sizeof full, {0xFFFFFFFF, false});
        int inked = 0;
        for (uint32_t y = 0; y < 3; ++y)
            for (uint32_t x = 0; x < 4; ++x)
                inked += p.at(x, y)[3] == 255;
        EXPECT_EQ(inked, c.inked) << c.x << "," << c.y;
        // Byte 19 is the alpha of the padding pixel in the first row; clearing set it to 0, so any
        // ink there would show.
        EXPECT_EQ(p.bytes[19], 0) << "the pixel past the width was inked";
    }
}

TEST(GlyphCoverage, RowsTheBitmapDoesNotHoldAreEmpty)
{
    Picture p;
    clearTextPicture(p.target, {0xFFFFFFFF, false});
    // The bitmap holds 4 bytes for a glyph said to be 3 rows high, so the size passed in must stop
    // the reading after the first row.
    const uint8_t oneRow[4] = {64, 64, 64, 64};
    drawGlyph(p.target, 0, 0, 4, 3, GlyphDepth::Gray8, oneRow, sizeof oneRow, {0xFFFFFFFF, false});
    EXPECT_EQ(p.at(3, 0)[3], 255);
    EXPECT_EQ(p.at(0, 1)[3], 0);
    // A null bitmap has to be ignored even though a size of 12 comes with it; returning normally
    // is the whole check.
    drawGlyph(p.target, 0, 0, 4, 3, GlyphDepth::Gray8, nullptr, 12, {0xFFFFFFFF, false});
}

} // namespace
} // namespace Tk3D
