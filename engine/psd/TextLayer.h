// The text of a PSD text layer: faces, styles, the text with its style escapes, line alignments,
// colour and the transform of its sheet, read from either of the two text blocks a layer may
// carry. Portable: the device side puts the result into a text sheet.
//
// - "tySh" (the older block) has a fixed layout: readOldTextLayer.
// - "TySh" carries the text engine's data in the PDF object syntax: readTextEngineData walks them.
//   Structure that is missing or of the wrong kind is not an error: the walk gives nothing and the
//   layer keeps its picture.
//
// Contracts:
// - Every count of a "tySh" block (faces, design-axis values, styles, lines, characters per line,
//   faux entries) is checked against the block's end before it is used; a count or value that
//   does not fit, an unknown face or style mark, colour space or line alignment is a
//   CPSDFormatError with the file and layer names.
// - A style escape carries style index + 1 in one byte (TextTypes.h): styles past the 255th are
//   drawn with the 255th (the escape byte 255), so no escape byte is ever 0.
// - Style runs longer than the source text stop at its end.
// - The translation of the transform is rounded to whole pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "engine/bytes/ByteReader.h"
#include "engine/core/Math.h"
#include "engine/sheets/TextTypes.h"

namespace Tk3D {

class CPDFObject;
class CPDFDictionary;
class CPDFArray;

struct CTextLayer {
    CTextContent content;
    CMatrix transform; // the sheet's local transform, in document pixels
};

// What the readers know of the layer around the text.
struct CTextLayerSource {
    std::string fileName;
    std::string layerName;
    uint8_t opacity = 255; // the alpha of the text's colour ("tySh")
    bool multiply = false; // the layer's blend key is "mul " ("tySh")
    uint32_t charset = 0;  // the Windows character set of the texts
};

// Reads a "tySh" block; `block` holds the block's data (after its key and length).
CTextLayer readOldTextLayer(CBigEndianByteReader block, const CTextLayerSource& source);

// Walks the engine data of a "TySh" block; nothing when their structure is not the expected one.
// Fonts are looked up by PostScript name in postScriptFonts() (FontNames.h).
std::optional<CTextLayer> readTextEngineData(std::span<const uint8_t> engineData, const CMatrix& transform,
                                             const CTextLayerSource& source);

// Packed ARGB colours from hue, saturation and brightness, or from ink amounts (all 0..1).
uint32_t hsbToColor(uint8_t alpha, double h, double s, double v);
uint32_t cmykToColor(uint8_t alpha, double c, double m, double y, double k);

// The lookups of the engine-data walk.
const CPDFDictionary* lookupDictionary(const CPDFDictionary* dictionary, const char* key);
const CPDFArray* lookupArray(const CPDFDictionary* dictionary, const char* key);
double pdfDouble(const CPDFObject* object); // a number's value, else 0
int32_t pdfInt(const CPDFObject* object);   // pdfDouble rounded to the nearest integer (clamped)
bool pdfBool(const CPDFObject* object);     // a boolean's value, else false
// A string's text in the code page of `charset`; empty for anything else.
std::string pdfText(const CPDFObject* object, uint32_t charset);

// The transform with rows (xx, xy, 0, 0), (yx, yy, 0, 0), (0, 0, 1, 0), (tx, ty, 0, 1), the
// translation rounded to the nearest pixel.
CMatrix textTransform(double xx, double xy, double yx, double yy, double tx, double ty);

} // namespace Tk3D
