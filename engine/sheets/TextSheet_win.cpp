/*
 * Turns a text into a picture in two passes: validate() splits and measures the lines and sizes
 * the picture from their ink, then fillSurface() draws the same lines into a locked surface. The
 * lines and m_measure carry the result from one pass to the next, so measuring must come before
 * drawing. Fonts are released after each pass and made again for the next. The sheet hands its
 * text image to the picture sheet on validation, and setText() swaps in a changed clone.
 */
#include "engine/sheets/TextSheet_win.h"

#include <typeinfo>

#include "engine/device/Device_win.h"
#include "engine/sheets/GdiGlyphSource_win.h"
#include "engine/sheets/GlyphCoverage.h"

namespace Tk3D {

// ---- the image ---------------------------------------------------------------------------------

JTextSheetImage::JTextSheetImage()
{
    charset = getEngineCharset();
}

JTextSheetImage::JTextSheetImage(const JTextSheetImage& source, CloneMap* map)
    : JPictureSheetImage(source, map), CTextContent(source)
{
}

// Defined here because the unique_ptr needs the complete CGdiGlyphSource to delete it, and the
// header only declares that class.
JTextSheetImage::~JTextSheetImage() = default;

void JTextSheetImage::createFonts()
{
    if (!m_glyphs)
        m_glyphs = std::make_unique<CGdiGlyphSource>(*this);
}

void JTextSheetImage::releaseFonts()
{
    m_glyphs.reset();
}

void JTextSheetImage::layoutGlyphs(bool render, const CPixelTarget* target)
{
    createFonts();
    if (!render) {
        m_measure = measureText(lines, *this, *m_glyphs);
        return;
    }
    if (target) {
        const CTextRect picture{int32_t(left()), int32_t(top()), int32_t(right()), int32_t(bottom())};
        renderText(lines, *this, m_measure, picture, *m_glyphs, *target);
    }
}

void JTextSheetImage::validate()
{
    lines.clear();
    m_measure = {};
    const D3DFORMAT format = multiply ? D3DFMT_X8R8G8B8 : D3DFMT_A8R8G8B8;
    // Start from an empty picture, so a blank, unstyled or inkless text keeps no size from an
    // earlier validation.
    setPicture(0, 0, 0, 0, 0, 0, format);
    if (!isBlankText(text) && !styles.empty()) {
        lines = splitTextLines(text);
        try {
            createFonts();
            layoutGlyphs(false);
        } catch (...) {
            releaseFonts();
            throw;
        }
        const CTextRect& ink = m_measure.bounds;
        // Grown in 64 bits because the extra pixel or the width may leave the int32 range; such a
        // picture stays empty. Ink from 0 to 10 gives -1 to 11, a width of 12.
        const int64_t l = int64_t(ink.left) - 1, t = int64_t(ink.top) - 1;
        const int64_t r = int64_t(ink.right) + 1, b = int64_t(ink.bottom) + 1;
        if (ink.hasArea() && r - l <= INT32_MAX && b - t <= INT32_MAX && l >= INT32_MIN && r <= INT32_MAX &&
            t >= INT32_MIN && b <= INT32_MAX)
            setPicture(int32_t(r - l), int32_t(b - t), float(l), float(t), float(r), float(b), format);
    }
    try {
        JPictureSheetImage::validate();
    } catch (...) {
        releaseFonts();
        throw;
    }
    releaseFonts();
}

void JTextSheetImage::onInvalidate()
{
    lines.clear();
    JPictureSheetImage::onInvalidate();
}

void JTextSheetImage::fillSurface(IDirect3DSurface9* surface)
{
    const CLockedSurface locked(surface, width(), height());
    if (!locked.isLocked())
        return;
    clearTextPicture(locked.target(), {color, multiply});
    // Declared after the lock, so it is destroyed first: the fonts go before the surface is
    // unlocked, also when drawing throws.
    struct CFontsReleased {
        JTextSheetImage& image;
        ~CFontsReleased() { image.releaseFonts(); }
    } release{*this};
    createFonts();
    layoutGlyphs(true, &locked.target());
}

// ---- the sheet ---------------------------------------------------------------------------------

JTextSheet::JTextSheet(JTextSheetImage* textImage) : m_textImage(textImage) {}

JTextSheet::JTextSheet(const JTextSheet& source, CloneMap* map)
    : JPictureSheet(source, map), layerBox(source.layerBox), m_textImage(cloneComponent(source.m_textImage.get(), map))
{
}

void JTextSheet::validate()
{
    if (!getImage() && m_textImage)
        assignImage(m_textImage.get());
    JPictureSheet::validate();
}

void JTextSheet::onInvalidate()
{
    JPictureSheet::onInvalidate();
    // Compared by pointer, so an image set from elsewhere stays shown.
    if (getImage().get() == m_textImage.get())
        assignImage(nullptr);
}

void JTextSheet::setText(JTextSheet* sheet, const std::string& text, bool skipIfUnchanged)
{
    if (!sheet)
        return;
    if (skipIfUnchanged) {
        const JPtr<JPictureSheetImage> shown = sheet->getImage();
        // The exact type is required: an image of a derived class is replaced even if its text is
        // equal.
        if (shown && typeid(*shown) == typeid(JTextSheetImage) &&
            static_cast<const JTextSheetImage&>(*shown).text == text)
            return;
    }
    if (!sheet->m_textImage)
        return;
    const JPtr<JSceneGraphObject> copy = sheet->m_textImage->clone();
    JPtr<JTextSheetImage> image(static_cast<JTextSheetImage*>(copy.get()));
    image->text = text;
    sheet->setImage(image.get());
    // The clone is also the source of the next setText(), which therefore starts from its faces,
    // styles and colour.
    sheet->m_textImage = image;
}

} // namespace Tk3D
