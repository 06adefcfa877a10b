/*
 * Turns descriptions of layers, paths and texts into the bytes of a PSD file. The builders prepare
 * pieces first: solidLayer fills channels, polygonPath makes path records, and oldTextBlock or
 * textBlock makes the data of a layer's text block, the latter around the string from engineData.
 * CPSDTestFile::write then joins the pieces, building the parts that need a length in front in a
 * writer of their own so that their size is known. Values go out as given, without checks, which
 * lets tests describe malformed files. The functions share no state, and each builder returns a
 * new value.
 */
#include "engine/psd/tests/PSDWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Tk3D::Testing {

namespace {

// Writes exactly four bytes without a length: the text must have at least four characters, and
// further ones are dropped.
void tag(CBigEndianByteWriter& out, const std::string& text)
{
    out.append(text.data(), 4);
}

// The length goes into a single byte, so the text may have at most 255 characters. A multiple of 1
// means no padding.
void pascal(CBigEndianByteWriter& out, const std::string& text, size_t multiple)
{
    const size_t start = out.position();
    out.u8(uint8_t(text.size())).append(text.data(), text.size());
    const size_t written = out.position() - start;
    // The padding counts the length byte too: "back" takes 5 bytes and gets 3 more for a multiple
    // of 4. The outer modulo turns a full 4 into 0, as for "caption" with its 8 bytes.
    out.pad((multiple - written % multiple) % multiple);
}

// Writes the records of all layers first and the channel data of all layers after them. Nothing
// marks where a channel begins, so both loops must run in the same order and the lengths in the
// records must match the data.
std::vector<uint8_t> layerRecordsAndData(const std::vector<CPSDTestLayer>& layers)
{
    CBigEndianByteWriter out;
    out.i16(int16_t(layers.size()));
    for (const CPSDTestLayer& layer : layers) {
        out.i32(layer.top).i32(layer.left).i32(layer.bottom).i32(layer.right);
        out.u16(uint16_t(layer.channels.size()));
        for (const CPSDTestChannel& channel : layer.channels)
            out.i16(channel.id).u32(uint32_t(channel.data.size()));
        tag(out, layer.blendSignature);
        tag(out, layer.blendKey);
        // Opacity, clipping, flags and a filler byte; the flag value 2 marks a hidden layer.
        out.u8(layer.opacity).u8(0).u8(layer.hidden ? 2 : 0).u8(0);
        // The mask, blending ranges, name and blocks are collected apart because their total
        // length stands in front of them.
        CBigEndianByteWriter extra;
        extra.u32(layer.maskLength).pad(layer.maskLength);
        extra.u32(4).u32(0xFFFF0000u); // blending ranges
        pascal(extra, layer.name, 4);
        for (const CPSDTestBlock& block : layer.blocks) {
            tag(extra, block.signature);
            tag(extra, block.key);
            extra.u32(uint32_t(block.data.size())).append(block.data);
        }
        if (layer.layerId) {
            tag(extra, "8BIM");
            tag(extra, "lyid");
            extra.u32(4).u32(7);
        }
        out.u32(uint32_t(extra.position())).append(extra.bytes());
    }
    for (const CPSDTestLayer& layer : layers)
        for (const CPSDTestChannel& channel : layer.channels)
            out.append(channel.data);
    // The padding byte belongs to the layer info, so the length that write() puts in front
    // includes it.
    out.align(2);
    return out.take();
}

} // namespace

std::vector<uint8_t> CPSDTestFile::write() const
{
    CBigEndianByteWriter out;
    // These fields make up 26 bytes: 4 + 2 + 6 + 2 + 4 + 4 + 2 + 2. PSDSceneTest damages files at
    // fixed offsets, so a change of order or size here breaks its cases.
    out.append("8BPS", 4).u16(version).pad(6).u16(3).u32(height).u32(width).u16(depth).u16(mode);
    out.u32(0); // colour mode data

    CBigEndianByteWriter resources;
    for (const CPSDTestPath& path : paths) {
        tag(resources, resourceSignature);
        resources.u16(path.id);
        pascal(resources, path.name, 2);
        // The length is that of the records alone; the padding to an even position comes after it
        // and is not counted.
        resources.u32(uint32_t(path.records.size())).append(path.records).align(2);
    }
    out.u32(uint32_t(resources.position())).append(resources.bytes());

    const std::vector<uint8_t> info = layers.empty() ? std::vector<uint8_t>{} : layerRecordsAndData(layers);
    // The two 4s are the layer info length and the global mask length. Without layers the section
    // still holds both, as zeros, and its length is 8.
    out.u32(uint32_t(4 + info.size() + 4));
    out.u32(uint32_t(info.size())).append(info);
    out.u32(0); // global layer mask
    out.u16(0); // merged image: raw, not written
    return out.take();
}

// Each stretch starts with a header byte: 1 - n for n equal bytes, followed by the byte once, or n
// - 1 for n literal bytes, followed by all of them. Three equal bytes give 0xFE and the value.
std::vector<uint8_t> packBitsRow(const std::vector<uint8_t>& row)
{
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < row.size()) {
        size_t run = 1;
        // The limit of 128 keeps the header at -127 or above, since -128 stands for no operation
        // in PackBits. A row of 256 equal bytes becomes two runs.
        while (i + run < row.size() && run < 128 && row[i + run] == row[i])
            ++run;
        if (run >= 2) {
            out.push_back(uint8_t(int8_t(1 - int(run))));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        // The stretch stops before the next pair of equal bytes, which the outer loop then packs
        // as a run: 1 2 3 3 becomes 01 01 02, then FF 03.
        size_t literal = 1;
        while (i + literal < row.size() && literal < 128 &&
               !(i + literal + 1 < row.size() && row[i + literal] == row[i + literal + 1]))
            ++literal;
        out.push_back(uint8_t(literal - 1));
        out.insert(out.end(), row.begin() + long(i), row.begin() + long(i + literal));
        i += literal;
    }
    return out;
}

std::vector<uint8_t> solidChannel(uint32_t width, uint32_t height, uint8_t value, bool runLength)
{
    const std::vector<uint8_t> row(width, value);
    if (!runLength) {
        std::vector<uint8_t> all;
        for (uint32_t y = 0; y < height; ++y)
            all.insert(all.end(), row.begin(), row.end());
        return rawChannel(all);
    }
    // All rows are equal, so one packed row is repeated. A 30 x 10 channel takes 2 + 10 * 2 + 10 *
    // 2 = 42 bytes, against 302 raw.
    return runLengthChannel(std::vector<std::vector<uint8_t>>(height, packBitsRow(row)));
}

std::vector<CPSDTestChannel> solidChannels(uint32_t width, uint32_t height, std::array<uint8_t, 4> argb, bool runLength,
                                           bool alpha)
{
    std::vector<CPSDTestChannel> channels;
    // Channel ids start at -1 for transparency, so id + 1 is the index into argb. Without alpha
    // the loop starts at 0 and argb[0] is not used.
    for (int16_t id = alpha ? -1 : 0; id <= 2; ++id)
        channels.push_back({id, solidChannel(width, height, argb[size_t(id + 1)], runLength)});
    return channels;
}

CPSDTestLayer solidLayer(const std::string& name, int32_t left, int32_t top, int32_t w, int32_t h,
                         std::array<uint8_t, 4> argb, bool alpha, bool runLength)
{
    CPSDTestLayer layer;
    layer.name = name;
    layer.left = left;
    layer.top = top;
    layer.right = left + w;
    layer.bottom = top + h;
    // A negative size stays in the rectangle but counts as 0 here; converted to unsigned as it is,
    // it would ask for billions of bytes.
    layer.channels = solidChannels(uint32_t(std::max(w, 0)), uint32_t(std::max(h, 0)), argb, runLength, alpha);
    return layer;
}

// The selectors must agree: 0 and 1 for a closed path, 3 and 4 for an open one. Four knots give
// six records, 156 bytes.
std::vector<uint8_t> polygonPath(const std::vector<std::pair<float, float>>& knots, float width, float height,
                                 bool open)
{
    CBigEndianByteWriter out;
    appendOtherRecord(out, 6); // the path fill rule record
    appendLengthRecord(out, open, uint16_t(knots.size()));
    for (const auto& [x, y] : knots)
        appendKnotRecord(out, x, y, width, height, open ? 4 : 1);
    return out.take();
}

std::vector<uint8_t> oldTextBlock(const CTySTestText& text)
{
    // Fixed point with 16 fraction bits: a size of 28 is written as 1835008.
    auto fixed = [](double v) { return int32_t(v * 65536.0); };
    CBigEndianByteWriter out;
    out.u16(1);
    for (double v : text.transform)
        out.f64(v);
    out.u16(6).u16(uint16_t(text.faces.size()));
    for (const CTySTestFace& face : text.faces) {
        out.u16(face.mark).u32(0);
        pascal(out, face.family + "-PS", 1);
        pascal(out, face.family, 1);
        pascal(out, face.style, 1);
        out.u16(0).u32(1).u32(0x12345678); // script, one design-axis value
    }
    out.u16(uint16_t(text.styles.size()));
    for (const CTySTestStyle& style : text.styles) {
        out.u16(style.mark).u16(style.faceMark);
        for (double v : {style.size, style.spacing, style.tracking, style.leading, style.baselineShift})
            out.i32(fixed(v));
        out.u8(style.autoKerning).u8(style.flag);
    }
    out.u16(0).i32(fixed(text.scale));
    out.pad(20);
    out.u16(uint16_t(text.lines.size()));
    for (const CTySTestLine& line : text.lines) {
        out.i32(int32_t(line.characters.size())).u16(0).u16(line.align);
        for (const auto& [character, mark] : line.characters)
            out.u16(character).u16(mark);
    }
    out.u16(text.colorSpace);
    for (uint16_t c : text.components)
        out.u16(c);
    out.pad(3);
    // An unset faux writes nothing at all, while an empty list still writes its count of 0.
    if (text.faux) {
        out.u16(uint16_t(text.faux->size()));
        for (const auto& [mark, flags] : *text.faux)
            out.u16(mark).u16(flags);
    }
    return out.take();
}

CPSDTestLayer textLayer(const std::string& name, const std::string& text, int32_t x, int32_t baseline, float size,
                        int32_t top, int32_t w, int32_t h, uint32_t rgb)
{
    CTySTestText t;
    t.transform = {1, 0, 0, 1, double(x), double(baseline)};
    // Style mark 0 and face mark 0 match the defaults of textLines and CTySTestFace, which link
    // the characters to "Arial".
    t.styles = {CTySTestStyle(0, 0, size)};
    t.lines = textLines(text);
    // Multiplying by 257 spreads a byte over the full 16 bits: 0xFF becomes 65535 and 0x80 becomes
    // 0x8080.
    auto component = [](uint32_t byte) { return uint16_t(byte * 257); };
    t.components = {component(rgb >> 16 & 0xFF), component(rgb >> 8 & 0xFF), component(rgb & 0xFF), 0};
    CPSDTestLayer layer = solidLayer(name, x, top, w, h, {0, 0, 0, 0});
    layer.blocks = {{"tySh", oldTextBlock(t)}};
    return layer;
}

// The CR stays as the last character of its line. "A\rB" gives two lines, a CR at the end adds an
// empty line, and an empty text gives one empty line.
std::vector<CTySTestLine> textLines(const std::string& text, uint16_t styleMark, uint16_t align)
{
    std::vector<CTySTestLine> lines(1);
    lines.back().align = align;
    for (char c : text) {
        // Without the cast to uint8_t, a signed char above 127 would be extended: 0xE9 would
        // become 0xFFE9 instead of 0x00E9.
        lines.back().characters.emplace_back(uint8_t(c), styleMark);
        if (c == '\r') {
            lines.emplace_back();
            lines.back().align = align;
        }
    }
    return lines;
}

std::vector<uint8_t> textBlock(const std::array<double, 6>& transform, const std::string& engineData, bool marker)
{
    CBigEndianByteWriter out;
    out.u16(1);
    for (double v : transform)
        out.f64(v);
    // The text descriptor the reader passes over.
    out.u16(50).u32(16).append("TxLrTextObjc", 12);
    if (marker)
        out.append("EngineDatatdta", 14);
    out.u32(uint32_t(engineData.size())).append(engineData.data(), engineData.size());
    out.pad(8); // the warp descriptor and bounds follow in real files
    return out.take();
}

std::string pdfUtf16Literal(const std::u16string& text)
{
    std::string bytes = "\xFE\xFF";
    for (char16_t c : text) {
        bytes += char(c >> 8);
        bytes += char(c & 0xFF);
    }
    std::string literal = "(";
    // Escaping works on bytes, not characters, because either half of a UTF-16 unit can equal a
    // delimiter: U+0128 ends in 0x28, the code of '('.
    for (char c : bytes) {
        if (c == '(' || c == ')' || c == '\\')
            literal += '\\';
        literal += c;
    }
    return literal + ")";
}

// Runs are kept in two parallel arrays, RunArray for the properties and RunLengthArray for the
// lengths, so both loops over a list must give the same number of entries in the same order.
std::string engineData(const CEngineTestText& text)
{
    std::string out = "\n\n<<\n\t/EngineDict\n\t<<\n\t\t/Editor\n\t\t<<\n\t\t\t/Text " + pdfUtf16Literal(text.text) +
                      "\n\t\t>>\n\t\t/ParagraphRun\n\t\t<<\n\t\t\t/RunArray [";
    for (const auto& paragraph : text.paragraphs)
        out += " << /ParagraphSheet << /Name (Normal) /Properties << /Justification " +
               std::to_string(paragraph.first) + " /FirstLineIndent 0.0 >> >> >>";
    out += " ]\n\t\t\t/RunLengthArray [";
    for (const auto& paragraph : text.paragraphs)
        out += " " + std::to_string(paragraph.second);
    out += " ]\n\t\t>>\n";
    // When false, the whole dictionary is left out; an empty styleRuns with the flag set still
    // writes it, with empty arrays.
    if (text.styleRun) {
        out += "\t\t/StyleRun\n\t\t<<\n\t\t\t/RunArray [";
        for (const CEngineTestStyleRun& run : text.styleRuns) {
            char values[160];
            std::snprintf(values, sizeof values, "%.4f %.4f %.4f %.4f", run.argb[0], run.argb[1], run.argb[2],
                          run.argb[3]);
            out += " << /StyleSheet << /StyleSheetData << /Font " + std::to_string(run.font) + " /FontSize " +
                   std::to_string(run.size) + " /AutoKerning true /Kerning 0 /Tracking 0 /HorizontalScale 1.0" +
                   " /VerticalScale 1.0 /BaselineShift 0.0 /AutoLeading " + (run.autoLeading ? "true" : "false") +
                   " /Leading " + std::to_string(run.leading) + " /FillColor << /Type 1 /Values [ " + values +
                   " ] >> >> >> >>";
        }
        out += " ]\n\t\t\t/RunLengthArray [";
        for (const CEngineTestStyleRun& run : text.styleRuns)
            out += " " + std::to_string(run.length);
        out += " ]\n\t\t>>\n";
    }
    out += "\t>>\n\t/ResourceDict\n\t<<\n\t\t/FontSet [";
    for (const std::string& font : text.fonts)
        out += " << /Name " + pdfUtf16Literal(std::u16string(font.begin(), font.end())) + " /Type 0 >>";
    out += " ]\n\t>>\n>>";
    return out;
}

} // namespace Tk3D::Testing
