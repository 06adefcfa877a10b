// A glyph source of made-up glyphs for layout tests: every character is a solid box with set
// metrics, a few characters can be missing, and each style has its own line gap and kerning.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "engine/sheets/GlyphSource.h"

namespace Tk3D::Testing {

class FakeGlyphs : public IGlyphSource {
public:
    // Solid boxes 6 x 10 whose top sits 10 above the baseline, one pixel right of the pen,
    // advancing 8; the full stop is a 2 x 2 box on the baseline.
    FakeGlyphs()
    {
        standard = {6, 10, 1, 10, 8};
        metrics['.'] = {2, 2, 1, 2, 4};
    }

    std::optional<int32_t> selectFont(size_t style) override
    {
        selected.push_back(style);
        current = style;
        if (style < lineGaps.size())
            return lineGaps[style];
        return noMetrics ? std::nullopt : std::optional<int32_t>(0);
    }
    const CKerningTable* kerningTable(size_t style) override
    {
        return style < kerning.size() ? &kerning[style] : nullptr;
    }
    std::optional<uint32_t> glyph(uint8_t code, GlyphDepth depth, const CGlyphScale& scale, CGlyphMetrics& m,
                                  uint8_t* buffer, uint32_t capacity) override
    {
        lastScale = scale;
        if (missing.count(code) || (depth == GlyphDepth::Gray8 && noGray) || noGlyphs)
            return std::nullopt;
        auto it = metrics.find(code);
        m = it == metrics.end() ? standard : it->second;
        const uint32_t row = glyphRowBytes(m.blackBoxX, depth);
        const uint32_t size = row * m.blackBoxY;
        if (!buffer)
            return size;
        if (size > capacity)
            return std::nullopt;
        for (uint32_t y = 0; y < m.blackBoxY; ++y) {
            for (uint32_t x = 0; x < row; ++x) {
                uint8_t v = 0;
                if (depth == GlyphDepth::Gray8)
                    v = x < m.blackBoxX ? 64 : 0;
                else
                    v = x * 8 < m.blackBoxX ? uint8_t(0xFF << (x * 8 + 8 > m.blackBoxX ? 8 - m.blackBoxX % 8 : 0)) : 0;
                buffer[y * row + x] = v;
            }
        }
        return size;
    }

    CGlyphMetrics standard;
    std::map<uint8_t, CGlyphMetrics> metrics;
    std::set<uint8_t> missing;
    bool noGray = false;    // 8-bit bitmaps fail
    bool noGlyphs = false;  // every glyph fails
    bool noMetrics = false; // line gaps cannot be read
    std::vector<int32_t> lineGaps;
    std::vector<CKerningTable> kerning;
    std::vector<size_t> selected;
    size_t current = 0;
    CGlyphScale lastScale;
};

} // namespace Tk3D::Testing
