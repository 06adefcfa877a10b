/*
 * Lays out styled text and paints its glyphs into a pixel buffer. Text is first split into lines,
 * then measured, which stores each line's origin and yields the ink bounds, the glyph depth and
 * the buffer size, and last rendered with those results. Measuring and rendering share one walk
 * over the characters, so pen positions, style changes and spacing agree between them. Styles
 * carry over from line to line, so both start at style 0 and go through the lines in order.
 * Positions are kept in 64 bits and narrowed only at the end.
 */
#include "engine/sheets/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "engine/sheets/GlyphCoverage.h"

namespace Tk3D {

namespace {

constexpr uint8_t kFullStop = '.';

// round() into the 32-bit range; NaN counts as 0.
int64_t roundToInt(double value)
{
    if (std::isnan(value))
        return 0;
    const double limit = double(std::numeric_limits<int32_t>::max());
    // Clamping comes first because llround has no defined result for values out of range. Halves
    // go away from zero: 2.5 gives 3 and -2.5 gives -3.
    return int64_t(std::llround(std::clamp(value, -limit - 1, limit)));
}

int32_t saturate(int64_t value)
{
    return int32_t(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// A box of ink in 64-bit pixels, empty until something is added.
struct CInkBox {
    // The reversed limits make the first added box win every comparison. Until then hasArea is
    // false, and callers must test it before shifting the box, as adding to these limits would
    // overflow.
    int64_t left = std::numeric_limits<int64_t>::max(), top = std::numeric_limits<int64_t>::max();
    int64_t right = std::numeric_limits<int64_t>::min(), bottom = std::numeric_limits<int64_t>::min();

    void add(int64_t x0, int64_t y0, int64_t x1, int64_t y1)
    {
        left = std::min(left, x0);
        top = std::min(top, y0);
        right = std::max(right, x1);
        bottom = std::max(bottom, y1);
    }
    bool hasArea() const { return right > left && bottom > top; }
};

void unite(CTextRect& bounds, const CInkBox& box)
{
    const CTextRect r{saturate(box.left), saturate(box.top), saturate(box.right), saturate(box.bottom)};
    // Tested after saturation, because a box wholly outside the 32-bit range collapses to nothing
    // there.
    if (!r.hasArea())
        return;
    // The first box replaces the empty bounds. Merging with them would pull their own coordinates
    // into the result.
    if (!bounds.hasArea()) {
        bounds = r;
        return;
    }
    bounds = {std::min(bounds.left, r.left), std::min(bounds.top, r.top), std::max(bounds.right, r.right),
              std::max(bounds.bottom, r.bottom)};
}

// The walk over the lines shared by measuring and drawing: the style in force, its line height,
// the pen and the advance after each glyph.
class CLayoutWalk {
public:
    CLayoutWalk(const CTextContent& content, IGlyphSource& glyphs) : m_content(content), m_glyphs(glyphs) {}

    // Needs at least one style, which measureText and renderText check before they create a walk.
    const CTextStyle& style() const { return m_content.styles[m_style]; }

    void selectStyle(size_t index)
    {
        // An unknown style number is ignored and the current style stays in force.
        if (index >= m_content.styles.size())
            return;
        m_style = index;
        // Selecting also switches the font in the glyph source, so line height, scale and font
        // change together. A walk must call this once before its first line, or height and scale
        // are not set.
        const std::optional<int32_t> gap = m_glyphs.selectFont(index);
        m_lineHeight = styleLineHeight(style(), gap.value_or(0));
        m_scale = glyphScaleOf(style());
    }
    const CGlyphScale& scale() const { return m_scale; }

    // Walks one line from the pen position given (the line's start; LF returns there), calling
    // glyph(c, penX, penY) for every character, which gives the glyph's metrics. Leaves the pen
    // after the last glyph and returns the line's height.
    template <class Glyph>
    int64_t walkLine(const std::string& text, int64_t& penX, int64_t& penY, Glyph&& glyph)
    {
        const int64_t startX = penX, startY = penY;
        // An empty line is as high as the style in force. Otherwise the height grows only with
        // characters met, so a style chosen but not used for one does not count.
        int64_t height = text.empty() ? m_lineHeight : 0;
        for (size_t i = 0; i < text.size(); ++i) {
            const uint8_t c = uint8_t(text[i]);
            if (c == kTextPenReturn) {
                height = std::max<int64_t>(height, m_lineHeight);
                penX = startX;
                penY = startY;
                continue;
            }
            if (c == kTextStyleEscape) {
                if (i + 1 < text.size()) {
                    // The byte after the escape is a style number counted from one: 3 selects
                    // styles[2], and 0 changes nothing. It is consumed here so that it is never
                    // drawn as a character.
                    const uint8_t k = uint8_t(text[++i]);
                    if (k != 0)
                        selectStyle(size_t(k) - 1);
                }
                continue;
            }
            height = std::max<int64_t>(height, m_lineHeight);
            const CGlyphMetrics m = glyph(c, penX, penY);
            penX += m.cellIncX +
                    advanceAfter(c, i + 1 < text.size() ? std::optional<uint8_t>(uint8_t(text[i + 1])) : std::nullopt);
        }
        return height;
    }

    // The glyph's top-left pixel for a pen position.
    std::pair<int64_t, int64_t> glyphCorner(const CGlyphMetrics& m, int64_t penX, int64_t penY) const
    {
        // Pixel y grows downward while the shift and the glyph origin count upward from the
        // baseline, so both are subtracted: pen 100, shift 2 and origin 10 give row 88.
        return {penX + m.originX, penY - roundToInt(style().baselineShift) - m.originY};
    }

private:
    // Tracking and pair kerning added to the cell increment.
    int64_t advanceAfter(uint8_t c, std::optional<uint8_t> next)
    {
        const CTextStyle& s = style();
        // Tracking and kerning are scaled by the font size and rounded separately. At size 20,
        // tracking 0.02 gives 0.4, rounded to 0, and kerning -0.03 gives -0.6, rounded to -1, so
        // the sum is -1.
        int64_t spacing = roundToInt(double(s.tracking * s.size));
        if (s.autoKerning && next) {
            if (const CKerningTable* table = m_glyphs.kerningTable(m_style)) {
                const auto it = table->find(kerningKey(c, *next));
                if (it != table->end())
                    spacing += roundToInt(double(s.size * it->second));
            }
        }
        return spacing;
    }

    const CTextContent& m_content;
    IGlyphSource& m_glyphs;
    size_t m_style = 0;
    int32_t m_lineHeight = 0;
    CGlyphScale m_scale;
};

int32_t alignmentOf(const std::vector<int32_t>& codes, size_t line)
{
    if (codes.empty())
        return 0;
    // Lines beyond the list repeat its last code: with codes 0 and 2, the second and all later
    // lines use 2.
    return codes[std::min(line, codes.size() - 1)];
}

} // namespace

bool isBlankText(std::string_view text)
{
    // An empty text counts as blank too. Tabs and control bytes do not.
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

std::vector<CTextLine> splitTextLines(std::string_view text)
{
    size_t breaks = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // The byte after an escape is a style number that may equal the line end, so it is
        // skipped. The loop below skips it in the same way, which keeps its line index within the
        // lines counted here.
        if (uint8_t(text[i]) == kTextStyleEscape)
            ++i;
        else if (uint8_t(text[i]) == kTextLineEnd)
            ++breaks;
    }
    std::vector<CTextLine> lines(breaks + 1);
    size_t line = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t c = uint8_t(text[i]);
        if (c == kTextLineEnd) {
            // A line end as the last byte still yields a final empty line, since it was counted
            // above.
            if (i + 1 < text.size())
                ++line;
            continue;
        }
        lines[line].text += char(c);
        if (c == kTextStyleEscape && i + 1 < text.size())
            lines[line].text += text[++i];
    }
    return lines;
}

int32_t styleLineHeight(const CTextStyle& style, int32_t lineGap)
{
    if (style.leading != 0)
        return saturate(roundToInt(double(style.leading)));
    // An explicit leading wins over this. The product is rounded first and then divided as an
    // integer, which drops the fraction: gap 64 and size 12.5 give 4000 / 256 = 15.
    return saturate(roundToInt(double(float(lineGap + 256) * style.size)) / 256);
}

CTextMeasure measureText(std::vector<CTextLine>& lines, const CTextContent& content, IGlyphSource& glyphs)
{
    CTextMeasure result;
    if (content.styles.empty())
        return result;
    CLayoutWalk walk(content, glyphs);
    walk.selectStyle(0);
    int64_t offset = 0;
    for (size_t n = 0; n < lines.size(); ++n) {
        CTextLine& line = lines[n];
        CInkBox box;
        int64_t penX = 0, penY = 0;
        const int64_t height = walk.walkLine(line.text, penX, penY, [&](uint8_t c, int64_t x, int64_t y) {
            CGlyphMetrics m;
            std::optional<uint32_t> size;
            // Tries the character, then a full stop in its place, at the current depth. If both
            // fail in gray, the measure switches to mono for good and tries again, so the loop
            // runs at most twice for a character. If mono fails as well, the glyph gets default
            // metrics and no ink.
            for (;;) {
                const GlyphDepth depth = result.grayGlyphs ? GlyphDepth::Gray8 : GlyphDepth::Mono;
                size = glyphs.glyph(c, depth, walk.scale(), m, nullptr, 0);
                if (!size)
                    size = glyphs.glyph(kFullStop, depth, walk.scale(), m, nullptr, 0);
                if (size)
                    break;
                if (!result.grayGlyphs) {
                    m = {};
                    size = 1;
                    break;
                }
                result.grayGlyphs = false;
            }
            // The largest size seen becomes the one buffer that renderText reuses for its glyphs.
            result.glyphBufferSize = std::max(result.glyphBufferSize, *size);
            const auto [gx, gy] = walk.glyphCorner(m, x, y);
            box.add(gx, gy, gx + m.blackBoxX, gy + m.blackBoxY);
            return m;
        });
        // The first baseline lies at 0, and each later one moves down by its own line's height:
        // heights 20, 30 and 25 put the baselines at 0, 30 and 55.
        if (n > 0)
            offset += height;
        const int32_t align = alignmentOf(content.lineAlign, n);
        // The width is known only after the walk, so the line was measured from 0 and is shifted
        // now. A width of 101 gives -50 when centred and -101 when right-aligned.
        const int64_t originX = align == 1 ? -(penX / 2) : align == 2 ? -penX : 0;
        line.originX = saturate(originX);
        line.originY = saturate(offset);
        if (box.hasArea()) {
            box.left += originX;
            box.right += originX;
            box.top += offset;
            box.bottom += offset;
            unite(result.bounds, box);
        }
    }
    return result;
}

// Needs the lines, content and measure of one measureText call, because the origins, depth and
// buffer size are taken over unchecked.
void renderText(const std::vector<CTextLine>& lines, const CTextContent& content, const CTextMeasure& measure,
                const CTextRect& picture, IGlyphSource& glyphs, const CPixelTarget& target)
{
    if (content.styles.empty())
        return;
    const GlyphDepth depth = measure.grayGlyphs ? GlyphDepth::Gray8 : GlyphDepth::Mono;
    const CGlyphPaint paint{content.color, content.multiply};
    std::vector<uint8_t> buffer(measure.glyphBufferSize);
    const uint32_t capacity = uint32_t(buffer.size());
    CLayoutWalk walk(content, glyphs);
    walk.selectStyle(0);
    for (const CTextLine& line : lines) {
        // Moves the origin from layout space into the target, whose top-left pixel is the corner
        // of the picture rectangle.
        int64_t penX = int64_t(line.originX) - picture.left, penY = int64_t(line.originY) - picture.top;
        walk.walkLine(line.text, penX, penY, [&](uint8_t c, int64_t x, int64_t y) {
            CGlyphMetrics m;
            std::optional<uint32_t> written = glyphs.glyph(c, depth, walk.scale(), m, buffer.data(), capacity);
            if (!written) {
                // A failed copy has two meanings. If the size query succeeds, the glyph exists but
                // has nothing to copy, and its metrics still move the pen. If that fails too, a
                // full stop stands in, as it did in measuring.
                if (glyphs.glyph(c, depth, walk.scale(), m, nullptr, 0)) {
                    written = 0; // a glyph without ink
                } else {
                    written = glyphs.glyph(kFullStop, depth, walk.scale(), m, buffer.data(), capacity);
                    if (!written) {
                        m = {};
                        written = 0;
                    }
                }
            }
            if (m.blackBoxX != 0 && m.blackBoxY != 0) {
                const auto [gx, gy] = walk.glyphCorner(m, x, y);
                // The pen is 64-bit, so a glyph too far out for the 32-bit arguments is left out
                // rather than wrapped back into the picture. Its metrics are still returned, so
                // the pen moves on.
                if (gx >= INT32_MIN && gx <= INT32_MAX && gy >= INT32_MIN && gy <= INT32_MAX)
                    drawGlyph(target, int32_t(gx), int32_t(gy), m.blackBoxX, m.blackBoxY, depth, buffer.data(),
                              std::min<size_t>(*written, buffer.size()), paint);
            }
            return m;
        });
    }
}

} // namespace Tk3D
