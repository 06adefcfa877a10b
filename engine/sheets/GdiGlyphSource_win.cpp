/*
 * Builds one GDI font per text style in a memory device context and answers layout's questions
 * about glyphs, line gaps and kerning from it. The context's selected font is the shared state:
 * selectFont sets it, and glyph reads whichever font is current, so selectFont has to come first.
 * Kerning tables are borrowed from the run-wide cache, which calls readKerningPairs for a face it
 * has not seen. Apart from that, buildPostScriptFontMap walks the installed fonts in two nested
 * enumerations, families first and then the fonts of each family.
 */
#include "engine/sheets/GdiGlyphSource_win.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/bytes/ByteReader.h"
#include "engine/sheets/FontNames.h"

namespace Tk3D {

namespace {

constexpr DWORD kNameTable = 0x656D616E; // "name" as GetFontData takes it
// getKerningTable divides the amounts by the same 256, so the two numbers have to change together.
constexpr int kReferenceHeight = 256;

HFONT createFont(int height, const CFontFace& face, uint32_t charset, DWORD clip)
{
    return CreateFontA(height, 0, 0, 0, face.weight, face.italic, FALSE, FALSE, BYTE(charset), OUT_TT_ONLY_PRECIS, clip,
                       ANTIALIASED_QUALITY, DEFAULT_PITCH, face.name.c_str());
}

// A style's font height: the em height of its size in pixels, negative for GDI.
int fontHeight(float size)
{
    // The clamp keeps the later conversion to int in range, and NaN becomes 0, for which GDI picks
    // a default height. A size of 23.6 rounds to 24 and gives -24.
    const double rounded = std::isnan(size) ? 0.0 : std::round(std::clamp(double(size), -1e6, 1e6));
    return -int(rounded);
}

FIXED fixedOf(int32_t value)
{
    // The high half is the signed whole part and the low half a fraction that counts upwards: 1.5
    // is 0x18000, so value 1 and fract 0x8000; -0.5 is 0xFFFF8000, so value -1 and fract 0x8000.
    FIXED f;
    f.value = short(value >> 16);
    f.fract = WORD(value & 0xFFFF);
    return f;
}

} // namespace

std::vector<CKerningPair> readKerningPairs(HDC dc, const CFontFace& face, uint32_t charset)
{
    std::vector<CKerningPair> pairs;
    // In this mode a logical unit is one pixel, which makes the reference height a pixel height.
    SetMapMode(dc, MM_TEXT);
    const HFONT reference = createFont(-kReferenceHeight, face, charset, 0);
    if (!reference)
        return pairs;
    const HGDIOBJ former = SelectObject(dc, reference);
    // Without a buffer the call only counts the pairs; the second call reads them.
    const DWORD count = GetKerningPairsA(dc, 0, nullptr);
    if (count != 0 && count != GDI_ERROR) {
        std::vector<KERNINGPAIR> read(count);
        const DWORD got = GetKerningPairsA(dc, count, read.data());
        if (got != 0 && got != GDI_ERROR) {
            // Entries the second call did not fill are cut off, otherwise they would become pairs
            // of code 0 with code 0.
            read.resize(std::min<DWORD>(got, count));
            for (const KERNINGPAIR& k : read)
                pairs.push_back({k.wFirst, k.wSecond, k.iKernAmount});
        }
    }
    // A font must not be deleted while a context has it selected, so the former one goes back
    // first.
    SelectObject(dc, former);
    DeleteObject(reference);
    return pairs;
}

CGdiGlyphSource::CGdiGlyphSource(const CTextContent& content)
{
    m_dc = CreateCompatibleDC(nullptr);
    // Without a context m_fonts stays empty, and the other methods then answer with nothing or
    // null.
    if (!m_dc)
        return;
    SetMapMode(m_dc, MM_TEXT);
    m_formerFont = GetCurrentObject(m_dc, OBJ_FONT);
    static const CFontFace kDefaultFace{};
    m_fonts.reserve(content.styles.size());
    for (const CTextStyle& style : content.styles) {
        const CFontFace& face = style.face < content.faces.size() ? content.faces[style.face] : kDefaultFace;
        Font f;
        f.font = createFont(fontHeight(style.size), face, content.charset, CLIP_DEFAULT_PRECIS);
        // The pointer stays good because map entries do not move when other faces are added. A
        // first read borrows m_dc and puts its font back.
        f.kerning = &getKerningTable(face, content.charset,
                                     [&] { return readKerningPairs(m_dc, face, content.charset); });
        // Pushed even when the font is null, so that an index into m_fonts is still the style's
        // index.
        m_fonts.push_back(f);
    }
}

CGdiGlyphSource::~CGdiGlyphSource()
{
    if (!m_dc)
        return;
    SelectObject(m_dc, m_formerFont);
    for (const Font& f : m_fonts)
        if (f.font)
            DeleteObject(f.font);
    DeleteDC(m_dc);
}

std::optional<int32_t> CGdiGlyphSource::selectFont(size_t style)
{
    if (!m_dc || style >= m_fonts.size() || !m_fonts[style].font)
        return std::nullopt;
    SelectObject(m_dc, m_fonts[style].font);
    // The structure is followed by name strings of varying length, so its full size is asked for
    // first. A result of 0, as for a font without outlines, ends in the check below.
    const UINT size = GetOutlineTextMetricsA(m_dc, 0, nullptr);
    if (size < sizeof(OUTLINETEXTMETRICA))
        return std::nullopt;
    std::vector<uint8_t> bytes(size);
    auto* metrics = reinterpret_cast<OUTLINETEXTMETRICA*>(bytes.data());
    if (GetOutlineTextMetricsA(m_dc, size, metrics) == 0)
        return std::nullopt;
    return int32_t(metrics->otmLineGap);
}

const CKerningTable* CGdiGlyphSource::kerningTable(size_t style)
{
    return style < m_fonts.size() ? m_fonts[style].kerning : nullptr;
}

// A blank glyph such as a space may give a bitmap size of 0, which is still a success with a valid
// pen advance. On failure `metrics` is left untouched.
std::optional<uint32_t> CGdiGlyphSource::glyph(uint8_t code, GlyphDepth depth, const CGlyphScale& scale,
                                               CGlyphMetrics& metrics, uint8_t* buffer, uint32_t capacity)
{
    if (!m_dc)
        return std::nullopt;
    // The off-diagonal entries stay zero, so the glyph is scaled but neither slanted nor rotated.
    MAT2 transform{};
    transform.eM11 = fixedOf(scale.x);
    transform.eM22 = fixedOf(scale.y);
    GLYPHMETRICS gm{};
    const UINT format = depth == GlyphDepth::Gray8 ? GGO_GRAY8_BITMAP : GGO_BITMAP;
    const DWORD result = GetGlyphOutlineA(m_dc, code, format, &gm, buffer ? capacity : 0, buffer, &transform);
    if (result == GDI_ERROR)
        return std::nullopt;
    metrics = {gm.gmBlackBoxX, gm.gmBlackBoxY, gm.gmptGlyphOrigin.x, gm.gmptGlyphOrigin.y, gm.gmCellIncX};
    return buffer ? std::min<uint32_t>(result, capacity) : uint32_t(result);
}

// ---- PostScript names ----------------------------------------------------------------------------

namespace {

struct CFontWalk {
    HDC dc;
};

// Returning 1 keeps the enumeration going, also after a font that could not be used.
int CALLBACK addFont(const LOGFONTA* logFont, const TEXTMETRICA*, DWORD, LPARAM param)
{
    const auto* walk = reinterpret_cast<const CFontWalk*>(param);
    const HFONT font = CreateFontIndirectA(logFont);
    if (!font)
        return 1;
    const HGDIOBJ former = SelectObject(walk->dc, font);
    const DWORD size = GetFontData(walk->dc, kNameTable, 0, nullptr, 0);
    if (size != 0 && size != GDI_ERROR) {
        std::vector<uint8_t> table(size);
        if (GetFontData(walk->dc, kNameTable, 0, table.data(), size) == size) {
            try {
                const std::string name = readPostScriptName(table);
                // When two fonts carry the same PostScript name, the one enumerated last replaces
                // the earlier one.
                if (!name.empty())
                    postScriptFonts()[name] = {logFont->lfFaceName, logFont->lfWeight, logFont->lfItalic != 0};
            } catch (const CByteReadError&) {
                // a damaged table: the font is passed over
            }
        }
    }
    SelectObject(walk->dc, former);
    DeleteObject(font);
    return 1;
}

int CALLBACK addFamily(const LOGFONTA* logFont, const TEXTMETRICA*, DWORD, LPARAM param)
{
    const auto* walk = reinterpret_cast<const CFontWalk*>(param);
    LOGFONTA family{};
    family.lfCharSet = ANSI_CHARSET;
    // With the face name set, the inner enumeration lists the fonts of that family instead of one
    // font per family.
    std::copy(std::begin(logFont->lfFaceName), std::end(logFont->lfFaceName), family.lfFaceName);
    EnumFontFamiliesExA(walk->dc, &family, &addFont, param, 0);
    return 1;
}

} // namespace

void buildPostScriptFontMap()
{
    // If a walk finds no names the map stays empty, and the next call walks the fonts again.
    if (!postScriptFonts().empty())
        return;
    const HDC dc = CreateCompatibleDC(nullptr);
    if (!dc)
        return;
    CFontWalk walk{dc};
    LOGFONTA all{};
    all.lfCharSet = ANSI_CHARSET;
    EnumFontFamiliesExA(dc, &all, &addFamily, reinterpret_cast<LPARAM>(&walk), 0);
    DeleteDC(dc);
}

} // namespace Tk3D
