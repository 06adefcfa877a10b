// What a text sheet shows: faces, styles, the text with its style escapes, colour and line
// alignments, as the text-layer readers fill them and the controls read and change them.
//
// Text bytes: CR (13) ends a line; 14 followed by one byte k (1..255) switches to style k - 1 for
// the bytes after it; LF (10) returns the pen to the start of its line; every other byte is a
// character of the image's character set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Tk3D {

constexpr uint8_t kTextLineEnd = 13;
constexpr uint8_t kTextStyleEscape = 14;
constexpr uint8_t kTextPenReturn = 10;

struct CFontFace {
    std::string name;     // GDI face name
    int32_t weight = 400; // 400 normal, 700 bold; other values allowed
    bool italic = false;
};

struct CTextStyle {
    uint32_t face = 0;            // index into the faces
    float size = 0;               // pixels (the readers always set it)
    float spacing = 0;            // a second spacing value; kept, not used for drawing
    float tracking = 0;           // fraction of the size added after every glyph
    float leading = 0;            // pixels from the previous baseline; 0: the font's own
    float baselineShift = 0;      // pixels, upwards
    bool autoKerning = true;      // pair kerning from the font's kerning table
    bool flag = false;            // kept, not used for drawing
    float horizontalScale = 1.0f; // 1 = unscaled
    float verticalScale = 1.0f;
};

// One line of a laid-out text: its bytes (style escapes included) and the position of its
// baseline start relative to the text anchor.
struct CTextLine {
    std::string text;
    int32_t originX = 0;
    int32_t originY = 0;
};

// A rectangle of pixels: left and top inside, right and bottom outside.
struct CTextRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool hasArea() const { return right > left && bottom > top; }
    bool operator==(const CTextRect&) const = default;
};

struct CTextContent {
    std::vector<CFontFace> faces;
    std::vector<CTextStyle> styles;
    std::string text;
    uint32_t color = 0xFFFFFFFF;    // ARGB
    bool multiply = false;          // no alpha: the text dark on white
    std::vector<int32_t> lineAlign; // per line: 0 left, 1 centred, 2 right of the anchor
    uint32_t charset = 0;           // the Windows character set of every font of the text
};

} // namespace Tk3D
