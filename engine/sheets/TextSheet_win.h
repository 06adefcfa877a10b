// Text sheets: JTextSheet is the picture sheet of a text, JTextSheetImage the picture of the text,
// laid out with GDI fonts (TextLayout.h) and rasterised from anti-aliased glyph outlines into
// its textures.
//
//   JTextSheet::setText(sheet, "Start game", true);
//
// Texts change only on fresh clones of their images: setText clones the sheet's text image, sets
// the clone's text and shows the clone, so sheets that shared one image (clones of a page) keep
// theirs. An image's faces, styles, text and colour may be changed in place only by the one sheet
// that uses it, which then invalidates the image.
//
// The picture of a text sits around its anchor, the first line's baseline start at the sheet's
// origin: its rectangle is the bounds of all ink grown by one pixel on every side. A text that is
// empty, holds only spaces, has no styles or no ink has no picture.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/sheets/PictureSheet_win.h"
#include "engine/sheets/TextLayout.h"

namespace Tk3D {

class CGdiGlyphSource;

class JTextSheetImage : public JPictureSheetImage, public CTextContent {
public:
    // An empty text in the engine's character set (white, no faces or styles).
    JTextSheetImage();
    // Clone copy: faces, styles, text, colour, multiply flag, line alignments and character set;
    // no lines, fonts or device objects.
    JTextSheetImage(const JTextSheetImage& source, CloneMap* map);
    ~JTextSheetImage() override;
    TK3D_SCENE_CLONE(JTextSheetImage)

    // Splits and measures the text, sets the picture (X8R8G8B8 for multiply texts, else
    // A8R8G8B8), then registers for device events, which creates and fills the textures.
    void validate() override;
    // The lines go, then the picture image's invalidation.
    void onInvalidate() override;
    // Clears the picture and draws the glyphs where the measuring put them.
    void fillSurface(IDirect3DSurface9* surface) override;
    bool multipliesBackground() const override { return multiply; }

    // The drawing context with one font per style, made when none exists, and its release.
    void createFonts();
    void releaseFonts();
    // Measures the lines (setting their origins) or draws them into `target`.
    void layoutGlyphs(bool render, const CPixelTarget* target = nullptr);

    // What the last validation found.
    std::vector<CTextLine> lines;
    const CTextMeasure& measure() const { return m_measure; }
    bool grayGlyphs() const { return m_measure.grayGlyphs; }

private:
    std::unique_ptr<CGdiGlyphSource> m_glyphs;
    CTextMeasure m_measure;
};

class JTextSheet : public JPictureSheet {
public:
    // A sheet without a shown image that stands for `textImage`; it shows it when validated.
    explicit JTextSheet(JTextSheetImage* textImage);
    // Clone copy: the picture sheet's, and the text image through the clone rule.
    JTextSheet(const JTextSheet& source, CloneMap* map);
    TK3D_SCENE_CLONE(JTextSheet)

    // Shows the text image when no image is shown, then the picture sheet's validation.
    void validate() override;
    // The picture sheet's invalidation; a shown text image stops being shown, so the next
    // validation shows the (possibly new) text image again.
    void onInvalidate() override;

    // Shows `text` on a fresh clone of the sheet's text image. Nothing happens for a null sheet or
    // a sheet without a text image, nor, with `skipIfUnchanged`, when the shown image is a plain
    // text image already showing that text.
    static void setText(JTextSheet* sheet, const std::string& text, bool skipIfUnchanged);

    JTextSheetImage* textImage() const { return m_textImage.get(); }

    // The box of the layer the text came from, in its image's pixels (the space of the sheet's
    // transform, whose translation is the first line's baseline start): where its lines are meant
    // to stay. No area for a text that came from no layer.
    CTextRect layerBox;

private:
    JPtr<JTextSheetImage> m_textImage;
};

} // namespace Tk3D
