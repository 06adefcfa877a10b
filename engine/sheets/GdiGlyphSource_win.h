// Text sheets' glyphs from GDI: a memory device context holding one font per text style
// (TrueType outlines, anti-aliased), glyph bitmaps from GetGlyphOutlineA, line gaps from the
// outline text metrics, and kerning tables read once per face from GetKerningPairsA. The context
// and its fonts live only as long as the source: while a text is measured or drawn.
#pragma once

#include <windows.h>

#include <vector>

#include "engine/sheets/GlyphSource.h"
#include "engine/sheets/Kerning.h"

namespace Tk3D {

class CGdiGlyphSource : public IGlyphSource {
public:
    // Creates the context and the fonts of every style of `content` in its character set. A style
    // naming no face uses the default face (an empty name: GDI's choice).
    explicit CGdiGlyphSource(const CTextContent& content);
    // Selects the context's former font again and deletes the fonts and the context.
    ~CGdiGlyphSource() override;
    CGdiGlyphSource(const CGdiGlyphSource&) = delete;
    CGdiGlyphSource& operator=(const CGdiGlyphSource&) = delete;

    std::optional<int32_t> selectFont(size_t style) override;
    const CKerningTable* kerningTable(size_t style) override;
    std::optional<uint32_t> glyph(uint8_t code, GlyphDepth depth, const CGlyphScale& scale, CGlyphMetrics& metrics,
                                  uint8_t* buffer, uint32_t capacity) override;

    HDC context() const { return m_dc; }

private:
    struct Font {
        HFONT font = nullptr;
        const CKerningTable* kerning = nullptr;
    };
    HDC m_dc = nullptr;
    HGDIOBJ m_formerFont = nullptr;
    std::vector<Font> m_fonts;
};

// The kerning pairs of a face at an em height of 256 pixels, read in `dc` (its font is restored).
std::vector<CKerningPair> readKerningPairs(HDC dc, const CFontFace& face, uint32_t charset);

// Fills postScriptFonts() from the installed fonts when it is empty: for every font of every
// family (ANSI character set), the PostScript name of its "name" table maps to its face name,
// weight and italic flag; fonts without a readable name are passed over.
void buildPostScriptFontMap();

} // namespace Tk3D
