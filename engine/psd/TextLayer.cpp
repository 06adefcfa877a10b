/*
 * Turns either kind of text block into a CTextLayer: faces, styles, a string with two-byte style
 * escapes, line alignments, one colour and a transform. The older block is read in fixed order,
 * and its marks are resolved to table indices through maps, so faces must come before styles and
 * styles before characters. The engine data is parsed into objects first and then walked by key, a
 * null passing along the lookups until a check ends the walk. In both, the text starts in style 0
 * without an escape.
 */
#include "engine/psd/TextLayer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>

#include "engine/pdf/PDFParser.h"
#include "engine/psd/LayerChannels.h"
#include "engine/sheets/FontNames.h"
#include "engine/text/Format.h"

namespace Tk3D {

namespace {

uint32_t packColor(uint8_t alpha, int r, int g, int b)
{
    // Clamping before the shifts keeps a component outside 0..255 from spilling into its
    // neighbour's bits.
    auto clamp = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
    return uint32_t(alpha) << 24 | clamp(r) << 16 | clamp(g) << 8 | clamp(b);
}

int toByte(double x)
{
    // Halves round away from zero: 0.5 * 255 = 127.5 gives 128.
    return int(std::lround(std::clamp(x, 0.0, 1.0) * 255));
}

// The escape byte of a style: index + 1, the last addressable style for later ones.
uint8_t styleEscape(size_t index)
{
    return uint8_t(std::min<size_t>(index, 254) + 1);
}

void appendStyleEscape(std::string& text, size_t index)
{
    text += char(kTextStyleEscape);
    text += char(styleEscape(index));
}

[[noreturn]] void layerError(const CTextLayerSource& source, const std::string& what)
{
    throw CPSDFormatError(
        formatString("File %s, layer %s: %s", source.fileName.c_str(), source.layerName.c_str(), what.c_str()));
}

double fixed(CBigEndianByteReader& in)
{
    // Signed 16.16 fixed point: 0x00018000 gives 1.5.
    return in.i32() / 65536.0;
}

std::string pascalString(CBigEndianByteReader& in)
{
    const uint8_t length = in.u8();
    const auto bytes = in.bytes(length);
    return std::string(bytes.begin(), bytes.end());
}

std::string upper(std::string text)
{
    // Only ASCII letters change, so the result does not depend on the locale.
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

} // namespace

CMatrix textTransform(double xx, double xy, double yx, double yy, double tx, double ty)
{
    // A translation that is not finite becomes 0. In the default rounding mode nearbyint takes
    // halves to the even neighbour, so 2.5 becomes 2.
    auto roundPixel = [](double v) { return std::isfinite(v) ? float(std::nearbyint(v)) : 0.0f; };
    CMatrix m;
    m(0, 0) = float(xx);
    m(0, 1) = float(xy);
    m(1, 0) = float(yx);
    m(1, 1) = float(yy);
    m(3, 0) = roundPixel(tx);
    m(3, 1) = roundPixel(ty);
    return m;
}

uint32_t hsbToColor(uint8_t alpha, double h, double s, double v)
{
    if (s == 0)
        return packColor(alpha, toByte(v), toByte(v), toByte(v));
    // Hue is cyclic, so only its fraction counts and 1.0 equals 0. The integer part of hh picks
    // one of six sectors and f is the position within it: h = 0.5 with s = v = 1 gives sector 3
    // and f = 0, so (p, q, v) = (0, 1, 1).
    const double hh = (h - std::floor(h)) * 6;
    // The clamp matters for a tiny negative hue: h - floor(h) can round to 1.0, making hh 6.
    // Sector 5 with f = 1 then gives (v, p, p), the same colour as hue 0.
    const int i = std::clamp(int(std::floor(hh)), 0, 5);
    const double f = hh - i;
    const double p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
    const double rgb[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    return packColor(alpha, toByte(rgb[i][0]), toByte(rgb[i][1]), toByte(rgb[i][2]));
}

uint32_t cmykToColor(uint8_t alpha, double c, double m, double y, double k)
{
    auto channel = [k](double ink) {
        // Black covers its share first and the ink takes its part of what is left: ink 0.5 with k
        // 0.5 gives 255 * 0.75 = 191.25, so 191, and the channel is 255 - 191 = 64.
        const double level = std::round(255 * (k + (1 - k) * ink));
        return 255 - int(std::clamp(level, 0.0, 255.0));
    };
    return packColor(alpha, channel(c), channel(m), channel(y));
}

// Works on its own copy of the reader, so the caller's position does not move. A problem in the
// bindings or codes goes through layerError, which does not return.
CTextLayer readOldTextLayer(CBigEndianByteReader in, const CTextLayerSource& source)
{
    CTextLayer layer;
    CTextContent& content = layer.content;
    content.multiply = source.multiply;
    content.charset = source.charset;

    in.skip(2); // version
    double t[6];
    for (double& v : t)
        v = in.f64();

    in.skip(2); // font information version
    const uint16_t faceCount = in.u16();
    // 15 bytes is the smallest face: mark 2, type 4, three empty strings at 1 each, script 2 and
    // axis count 4. The check comes before the resize, so a false count cannot cause a large
    // allocation.
    in.checkCount(faceCount, 15, "face");
    content.faces.resize(faceCount);
    std::map<uint16_t, uint32_t> faceMarks;
    for (uint32_t i = 0; i < faceCount; ++i) {
        // Styles refer to faces by mark, not by position. If a mark occurs twice, the later face
        // takes it over.
        faceMarks[in.u16()] = i;
        in.skip(4);       // font type
        pascalString(in); // font name
        content.faces[i].name = pascalString(in);
        const std::string style = upper(pascalString(in));
        content.faces[i].italic = style.find("ITALIC") != std::string::npos;
        // Any style name containing the word counts, so "Semibold" also gets 700.
        content.faces[i].weight = style.find("BOLD") != std::string::npos ? 700 : 400;
        in.skip(2); // script
        const uint32_t axes = in.u32();
        in.skipArray(axes, 4);
    }

    const uint16_t styleCount = in.u16();
    // A style has a fixed size: two marks of 2 bytes, five fixed-point values of 4 and two flag
    // bytes make 26.
    in.checkCount(styleCount, 26, "style");
    content.styles.resize(styleCount);
    std::map<uint16_t, uint32_t> styleMarks;
    for (uint32_t i = 0; i < styleCount; ++i) {
        CTextStyle& style = content.styles[i];
        styleMarks[in.u16()] = i;
        auto face = faceMarks.find(in.u16());
        if (face == faceMarks.end())
            layerError(source, "face mark binding error");
        style.face = face->second;
        style.size = float(fixed(in));
        style.spacing = float(fixed(in));
        style.tracking = float(fixed(in));
        style.leading = float(fixed(in));
        style.baselineShift = float(fixed(in));
        style.autoKerning = in.u8() != 0;
        style.flag = in.u8() != 0;
    }

    in.skip(2); // type
    // The scale is stored after the styles, so their lengths can be adjusted only once it has been
    // read.
    const float scale = float(fixed(in));
    for (CTextStyle& style : content.styles)
        for (float* v : {&style.size, &style.spacing, &style.tracking, &style.leading, &style.baselineShift})
            *v *= scale;

    in.skip(20); // character count, placement and selection
    const uint16_t lineCount = in.u16();
    in.checkCount(lineCount, 8, "line");
    content.lineAlign.assign(lineCount, 0);
    // The style in force at the end of the text so far. It carries over from line to line, so a
    // line that goes on in the same style gets no new escape.
    size_t current = 0;
    for (uint32_t line = 0; line < lineCount; ++line) {
        const int32_t count = in.i32();
        in.skip(2);
        const uint16_t align = in.u16();
        if (align == 0 || align == 1)
            content.lineAlign[line] = align;
        else if (align == 65535)
            content.lineAlign[line] = 2;
        else
            layerError(source, formatString("unknown line alignment %d", int(align)));
        // A line without characters still keeps the alignment set above.
        if (count <= 0)
            continue;
        in.checkCount(uint32_t(count), 4, "character");
        for (int32_t i = 0; i < count; ++i) {
            const uint16_t character = in.u16();
            auto style = styleMarks.find(in.u16());
            if (style == styleMarks.end())
                layerError(source, "style mark binding error");
            // Comparing escape bytes instead of indices avoids needless escapes: styles 254 and
            // 300 both map to 255, so a change between them writes nothing.
            if (styleEscape(style->second) != styleEscape(current)) {
                appendStyleEscape(content.text, style->second);
                current = style->second;
            }
            // Only the low byte of the 16-bit character is kept.
            content.text += char(character & 0xFF);
            if ((character & 0xFF) == kTextLineEnd)
                content.text += char(kTextPenReturn);
        }
    }

    const uint16_t space = in.u16();
    double c[4];
    // The divisor is 65536, so the largest stored value, 65535, stays just under 1; toByte still
    // rounds it to 255.
    for (double& v : c)
        v = in.u16() / 65536.0;
    // All four components are read whatever the space, which keeps the reader in step; RGB and HSB
    // use the first three.
    switch (space) {
    case 0:
        content.color = packColor(source.opacity, toByte(c[0]), toByte(c[1]), toByte(c[2]));
        break;
    case 1:
    case 8:
        content.color = hsbToColor(source.opacity, c[0], c[1], c[2]);
        break;
    case 2:
        // The file stores inks inverted: 0 is full ink, hence 1 - c.
        content.color = cmykToColor(source.opacity, 1 - c[0], 1 - c[1], 1 - c[2], 1 - c[3]);
        break;
    default:
        layerError(source, formatString("invalid color space %d (neither 0-RGB, nor 1,2-HSB)", int(space)));
    }

    in.skip(3);
    // The faux table is optional; a block that ends here is complete.
    if (!in.atEnd()) {
        const uint16_t fauxCount = in.u16();
        in.checkCount(fauxCount, 4, "faux entry");
        for (uint32_t i = 0; i < fauxCount; ++i) {
            const uint16_t mark = in.u16();
            const uint16_t flags = in.u16();
            if (flags == 0)
                continue;
            auto style = styleMarks.find(mark);
            if (style == styleMarks.end())
                layerError(source, "style mark binding error (faux table)");
            CTextStyle& target = content.styles[style->second];
            // A copy, because other styles may use the same face and must not change with it, and
            // because push_back below may move the vector's elements.
            CFontFace face = content.faces.at(target.face);
            if (flags & 2)
                face.italic = true;
            // Faux bold adds to the weight the face already has: 400 becomes 600 and 700 becomes
            // 900.
            if (flags & 1)
                face.weight += 200;
            target.face = uint32_t(content.faces.size());
            content.faces.push_back(face);
        }
    }

    layer.transform = textTransform(t[0], t[1], t[2], t[3], t[4], t[5]);
    return layer;
}

const CPDFDictionary* lookupDictionary(const CPDFDictionary* dictionary, const char* key)
{
    // A null dictionary gives null, so lookups can be nested and checked once at the end.
    return dictionary ? CPDFObject::as<CPDFDictionary>(dictionary->lookup(key)) : nullptr;
}

const CPDFArray* lookupArray(const CPDFDictionary* dictionary, const char* key)
{
    return dictionary ? CPDFObject::as<CPDFArray>(dictionary->lookup(key)) : nullptr;
}

double pdfDouble(const CPDFObject* object)
{
    const auto* number = CPDFObject::as<CPDFNumber>(object);
    return number ? number->value : 0;
}

int32_t pdfInt(const CPDFObject* object)
{
    const double v = pdfDouble(object);
    // NaN and the limits are handled before lround, whose result is unspecified for values that do
    // not fit in a long.
    if (std::isnan(v))
        return 0;
    if (v <= double(INT32_MIN))
        return INT32_MIN;
    if (v >= double(INT32_MAX))
        return INT32_MAX;
    return int32_t(std::lround(v));
}

bool pdfBool(const CPDFObject* object)
{
    const auto* boolean = CPDFObject::as<CPDFBoolean>(object);
    return boolean && boolean->value;
}

std::string pdfText(const CPDFObject* object, uint32_t charset)
{
    const auto* string = CPDFObject::as<CPDFString>(object);
    return string ? PDFText::toCharset(string->getText(), charset) : std::string();
}

std::optional<CTextLayer> readTextEngineData(std::span<const uint8_t> engineData, const CMatrix& transform,
                                             const CTextLayerSource& source)
{
    // The stream takes a 32-bit size; longer data would be cut by the cast below.
    if (engineData.size() > UINT32_MAX)
        return std::nullopt;
    CMemoryStream in;
    in.attach(engineData.data(), uint32_t(engineData.size()), false);
    CPDFObjectStore store;
    CPDFParseContext context(store);
    const auto* root = CPDFObject::as<CPDFDictionary>(parsePDFObject(in, context, 0, true));

    const CPDFDictionary* engine = lookupDictionary(root, "EngineDict");
    const CPDFDictionary* editor = lookupDictionary(engine, "Editor");
    const CPDFDictionary* paragraphs = lookupDictionary(engine, "ParagraphRun");
    const CPDFDictionary* styles = lookupDictionary(engine, "StyleRun");
    const CPDFArray* fontSet = lookupArray(lookupDictionary(root, "ResourceDict"), "FontSet");
    if (!editor || !paragraphs || !styles || !fontSet)
        return std::nullopt;
    const std::string sourceText = pdfText(editor->lookup("Text"), source.charset);

    CTextLayer layer;
    CTextContent& content = layer.content;
    content.charset = source.charset;
    content.multiply = false;
    // Stays 0, fully transparent, unless a run with text brings a fill of four numbers.
    content.color = 0;

    const CPDFArray* paragraphRuns = lookupArray(paragraphs, "RunArray");
    const CPDFArray* paragraphLengths = lookupArray(paragraphs, "RunLengthArray");
    if (!paragraphRuns || !paragraphLengths)
        return std::nullopt;
    // Sized by the runs while the loop goes by the lengths; a run without a length keeps alignment
    // 0.
    content.lineAlign.assign(paragraphRuns->getCount(), 0);
    for (uint32_t i = 0; i < paragraphLengths->getCount(); ++i) {
        const auto* run = CPDFObject::as<CPDFDictionary>(paragraphRuns->getAt(i));
        const CPDFDictionary* properties = lookupDictionary(lookupDictionary(run, "ParagraphSheet"), "Properties");
        if (!properties)
            return std::nullopt;
        const int32_t justification = pdfInt(properties->lookup("Justification"));
        // Maps the engine's codes to the numbering of lineAlign, which swaps 1 and 2. A missing
        // Justification reads as 0.
        static const int32_t kAlign[] = {0, 2, 1};
        if (justification < 0 || justification > 2)
            layerError(source, formatString("unknown line alignment %d", int(justification)));
        content.lineAlign[i] = kAlign[justification];
    }

    const CPDFArray* styleRuns = lookupArray(styles, "RunArray");
    const CPDFArray* styleLengths = lookupArray(styles, "RunLengthArray");
    if (!styleRuns || !styleLengths)
        return std::nullopt;
    content.styles.assign(styleRuns->getCount(), CTextStyle{});
    // Maps a font's index in FontSet to its entry in faces, so runs with the same font share one
    // face.
    std::map<int32_t, uint32_t> facesOfFonts;
    size_t consumed = 0;
    for (uint32_t j = 0; j < styleLengths->getCount(); ++j) {
        const int32_t length = pdfInt(styleLengths->getAt(j));
        // Run 0 needs no escape, as the text starts in style 0. Runs without text get none either,
        // since nothing would be drawn in them.
        if (j > 0 && length > 0)
            appendStyleEscape(content.text, j);
        const auto* run = CPDFObject::as<CPDFDictionary>(styleRuns->getAt(j));
        const CPDFDictionary* data = lookupDictionary(lookupDictionary(run, "StyleSheet"), "StyleSheetData");
        if (!data)
            return std::nullopt;
        CTextStyle& style = content.styles[j];
        style.size = float(pdfDouble(data->lookup("FontSize")));
        const int32_t font = pdfInt(data->lookup("Font"));
        auto known = facesOfFonts.find(font);
        if (known == facesOfFonts.end()) {
            const auto* entry = font >= 0 ? CPDFObject::as<CPDFDictionary>(fontSet->getAt(uint32_t(font))) : nullptr;
            if (!entry)
                return std::nullopt;
            const std::string postScriptName = pdfText(entry->lookup("Name"), source.charset);
            auto found = postScriptFonts().find(postScriptName);
            // A PostScript name that is not in the table serves as the face name itself, with
            // weight 400 and no italic.
            content.faces.push_back(found != postScriptFonts().end() ? found->second
                                                                     : CFontFace{postScriptName, 400, false});
            known = facesOfFonts.emplace(font, uint32_t(content.faces.size() - 1)).first;
        }
        style.face = known->second;
        style.baselineShift = float(pdfDouble(data->lookup("BaselineShift")));
        style.horizontalScale = float(pdfDouble(data->lookup("HorizontalScale")));
        style.verticalScale = float(pdfDouble(data->lookup("VerticalScale")));
        style.autoKerning = pdfBool(data->lookup("AutoKerning"));
        // Tracking counts in thousandths and is added to Kerning: 50 adds 0.05.
        style.tracking = float(pdfDouble(data->lookup("Kerning")) + 0.001 * pdfDouble(data->lookup("Tracking")));
        // Automatic leading is stored as 0.
        style.leading = pdfBool(data->lookup("AutoLeading")) ? 0.0f : float(pdfDouble(data->lookup("Leading")));
        // An empty run still fills its place in styles, because escapes go by run index, but it
        // adds no text, has no say in the colour and may lack a FillColor.
        if (length <= 0)
            continue;
        const CPDFArray* values = lookupArray(lookupDictionary(data, "FillColor"), "Values");
        if (!values)
            return std::nullopt;
        if (values->getCount() == 4) {
            int argb[4];
            bool numbers = true;
            // The order is alpha, red, green, blue. Values beyond 0..1 are pinned to 0 or 255;
            // 0.25 gives 63.75 + 0.5 = 64.25, so 64.
            for (uint32_t k = 0; k < 4; ++k) {
                const CPDFObject* v = values->getAt(k);
                numbers &= CPDFObject::as<CPDFNumber>(v) != nullptr;
                const double x = pdfDouble(v);
                argb[k] = x >= 1 ? 255 : x <= 0 ? 0 : int(std::lround(x * 255 + 0.5));
            }
            // There is one colour for the whole text, so the last run with text and four numbers
            // decides it. If one of the four is not a number, the colour stays as it was.
            if (numbers)
                content.color = packColor(uint8_t(std::min(argb[0], 255)), argb[1], argb[2], argb[3]);
        }
        // consumed never passes the text's size, so the subtraction cannot wrap. With 5 bytes of
        // text and runs of 3 and 10, the runs take 3 and 2.
        const size_t take = std::min<size_t>(size_t(length), sourceText.size() - consumed);
        content.text.append(sourceText, consumed, take);
        consumed += take;
    }
    if (!content.text.empty() && content.text.back() == char(kTextLineEnd))
        content.text.pop_back();
    layer.transform = transform;
    // The matrix comes ready-made from the caller, so the rounding of textTransform is repeated
    // here for its translation.
    layer.transform(3, 0) = std::isfinite(transform(3, 0)) ? std::nearbyint(transform(3, 0)) : 0.0f;
    layer.transform(3, 1) = std::isfinite(transform(3, 1)) ? std::nearbyint(transform(3, 1)) : 0.0f;
    return layer;
}

} // namespace Tk3D
