// A small writer of PSD files for tests and the game's data generator: layers with raw or
// run-length channels, vector paths, and the two kinds of text block with their contents.
//
//   Testing::CPSDTestFile file{64, 32};
//   file.layers.push_back({.name = "back", .right = 64, .bottom = 32,
//                          .channels = Testing::solidChannels(64, 32, {255, 10, 20, 30}, true)});
//   std::vector<uint8_t> bytes = file.write();
//
// The fields default to what the reader accepts; tests change them to build malformed files.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/psd/tests/PSDTestData.h"

namespace Tk3D::Testing {

struct CPSDTestChannel {
    int16_t id = 0;            // -1 transparency, 0 red, 1 green, 2 blue
    std::vector<uint8_t> data; // compression code included (rawChannel, runLengthChannel)
};

struct CPSDTestBlock {
    CPSDTestBlock(std::string key, std::vector<uint8_t> data, std::string signature = "8BIM")
        : key(std::move(key)), data(std::move(data)), signature(std::move(signature))
    {
    }
    std::string key; // four characters
    std::vector<uint8_t> data;
    std::string signature = "8BIM";
};

struct CPSDTestLayer {
    std::string name;
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    std::vector<CPSDTestChannel> channels;
    std::string blendKey = "norm";
    uint8_t opacity = 255;
    bool hidden = false;
    std::vector<CPSDTestBlock> blocks; // additional blocks, before the "lyid" block
    bool layerId = true;               // ends the blocks with a "lyid" block
    uint32_t maskLength = 0;           // a layer mask of that many bytes
    std::string blendSignature = "8BIM";
};

struct CPSDTestPath {
    CPSDTestPath(std::string name, std::vector<uint8_t> records, uint16_t id = 2000)
        : name(std::move(name)), records(std::move(records)), id(id)
    {
    }
    std::string name;
    std::vector<uint8_t> records; // 26-byte path records
    uint16_t id = 2000;
};

struct CPSDTestFile {
    CPSDTestFile(uint32_t width = 0, uint32_t height = 0) : width(width), height(height) {}
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<CPSDTestPath> paths;
    std::vector<CPSDTestLayer> layers;
    uint16_t version = 1;
    uint16_t depth = 8;
    uint16_t mode = 3;
    std::string resourceSignature = "8BIM";

    std::vector<uint8_t> write() const;
};

// One row in the PackBits scheme (runs of equal bytes and literal stretches).
std::vector<uint8_t> packBitsRow(const std::vector<uint8_t>& row);
// A channel of width x height equal values, run-length or raw.
std::vector<uint8_t> solidChannel(uint32_t width, uint32_t height, uint8_t value, bool runLength);
// Transparency (when alpha is set), red, green and blue channels of one colour.
std::vector<CPSDTestChannel> solidChannels(uint32_t width, uint32_t height, std::array<uint8_t, 4> argb, bool runLength,
                                           bool alpha = true);
// A layer of one colour at (left, top), w x h pixels, with run-length (or raw) channels.
CPSDTestLayer solidLayer(const std::string& name, int32_t left, int32_t top, int32_t w, int32_t h,
                         std::array<uint8_t, 4> argb, bool alpha = true, bool runLength = true);
// A path record run: a closed (or open) polygon through the knots, in document pixels.
std::vector<uint8_t> polygonPath(const std::vector<std::pair<float, float>>& knots, float width, float height,
                                 bool open = false);

// The "tySh" block.
struct CTySTestFace {
    uint16_t mark = 0;
    std::string family = "Arial";
    std::string style = "Regular";
};
struct CTySTestStyle {
    CTySTestStyle(uint16_t mark = 0, uint16_t faceMark = 0, double size = 12, double spacing = 0, double tracking = 0,
                  double leading = 0, double baselineShift = 0, uint8_t autoKerning = 1, uint8_t flag = 0)
        : mark(mark), faceMark(faceMark), size(size), spacing(spacing), tracking(tracking), leading(leading),
          baselineShift(baselineShift), autoKerning(autoKerning), flag(flag)
    {
    }
    uint16_t mark = 0;
    uint16_t faceMark = 0;
    double size = 12, spacing = 0, tracking = 0, leading = 0, baselineShift = 0;
    uint8_t autoKerning = 1, flag = 0;
};
struct CTySTestLine {
    uint16_t align = 0;                                    // 0 left, 1 centred, 65535 right
    std::vector<std::pair<uint16_t, uint16_t>> characters; // character, style mark
};
struct CTySTestText {
    std::array<double, 6> transform{1, 0, 0, 1, 0, 0};
    std::vector<CTySTestFace> faces{CTySTestFace{}};
    std::vector<CTySTestStyle> styles{CTySTestStyle{}};
    double scale = 1;
    std::vector<CTySTestLine> lines;
    uint16_t colorSpace = 0;
    std::array<uint16_t, 4> components{};
    std::optional<std::vector<std::pair<uint16_t, uint16_t>>> faux; // style mark, flags
};
std::vector<uint8_t> oldTextBlock(const CTySTestText& text);
// Lines of characters in one style, split at CR.
std::vector<CTySTestLine> textLines(const std::string& text, uint16_t styleMark = 0, uint16_t align = 0);

// A text layer in one style of `size` pixels of the face "Arial", its baseline starting at
// (x, baseline), over the box (x, top, w, h); `rgb` gives the text's colour (white by default).
CPSDTestLayer textLayer(const std::string& name, const std::string& text, int32_t x, int32_t baseline, float size,
                        int32_t top, int32_t w, int32_t h, uint32_t rgb = 0xFFFFFF);

// The "TySh" block around engine data; without the marker the data follow the transform bare.
std::vector<uint8_t> textBlock(const std::array<double, 6>& transform, const std::string& engineData,
                               bool marker = true);

// Engine data in the PDF object syntax.
struct CEngineTestStyleRun {
    CEngineTestStyleRun(int32_t length = 0, int32_t font = 0, double size = 12,
                        std::array<double, 4> argb = {1, 0, 0, 0})
        : length(length), font(font), size(size), argb(argb)
    {
    }
    int32_t length = 0;
    int32_t font = 0;
    double size = 12;
    std::array<double, 4> argb{1, 0, 0, 0};
    bool autoLeading = true;
    double leading = 0;
};
struct CEngineTestText {
    std::u16string text;
    std::vector<std::pair<int32_t, int32_t>> paragraphs{{0, 0}}; // justification, length
    std::vector<CEngineTestStyleRun> styleRuns;
    std::vector<std::string> fonts{"ArialMT"}; // PostScript names of the font set
    bool styleRun = true;                      // false: no "StyleRun" dictionary
};
std::string engineData(const CEngineTestText& text);
// A literal string of the syntax holding UTF-16 big-endian text behind FE FF.
std::string pdfUtf16Literal(const std::u16string& text);

} // namespace Tk3D::Testing
