/*
 * Measures text with GDI, using the first style of a text and the face it names. Widths come from
 * a device context and font created and freed within the call, while the line height is left to
 * the glyph source and layout rule of the text sheets. No state is kept between calls, so one
 * shared object serves all callers.
 */
#include "engine/ui/GdiTextMeasurer_win.h"

#include <windows.h>

#include <cmath>

#include "engine/sheets/GdiGlyphSource_win.h"
#include "engine/sheets/TextLayout.h"

namespace Tk3D::UI {

std::vector<int32_t> CGdiTextMeasurer::characterWidths(const CTextContent& font, const std::string& text)
{
    std::vector<int32_t> widths(text.size(), 0);
    const CTextStyle style = font.styles.empty() ? CTextStyle{} : font.styles.front();
    const CFontFace face = style.face < font.faces.size() ? font.faces[style.face] : CFontFace{};
    HDC dc = CreateCompatibleDC(nullptr);
    // Without a device context every width stays 0, still one entry per byte.
    if (!dc)
        return widths;
    // The em height the text is drawn with, so that the cut matches what is shown.
    const int height = -int(std::lround(std::isfinite(style.size) ? style.size : 0.0f));
    // A negative height asks GDI for the em height rather than the cell height; a size of 20
    // passes -20.
    HFONT handle = CreateFontA(height, 0, 0, 0, face.weight, face.italic, FALSE, FALSE, BYTE(font.charset),
                               OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH,
                               face.name.c_str());
    HGDIOBJ old = handle ? SelectObject(dc, handle) : nullptr;
    for (std::size_t i = 0; i < text.size(); ++i) {
        SIZE extent{};
        // Each byte is measured alone, so kerning between neighbours is not counted.
        if (GetTextExtentPoint32A(dc, &text[i], 1, &extent))
            widths[i] = extent.cx;
    }
    // GDI does not delete a font that is still selected, so the old one goes back first.
    if (old)
        SelectObject(dc, old);
    if (handle)
        DeleteObject(handle);
    DeleteDC(dc);
    return widths;
}

int32_t CGdiTextMeasurer::lineHeight(const CTextContent& font)
{
    if (font.styles.empty())
        return 0;
    CGdiGlyphSource glyphs(font);
    return styleLineHeight(font.styles.front(), glyphs.selectFont(0).value_or(0));
}

ITextMeasurer& gdiTextMeasurer()
{
    static CGdiTextMeasurer measurer;
    return measurer;
}

} // namespace Tk3D::UI
