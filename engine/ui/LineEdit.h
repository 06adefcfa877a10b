// The typing rules of one-line text fields, apart from any control: what one typed byte does to a
// text, whether a text holds more than spaces, and the text shown with a blinking cursor.
//
//   switch (typeIntoLine(text, maxLength, c)) { case LineKey::Edited: ... }
//   sheet->setText(lineWithCursor(text, frameClock().time, blinkPeriod));
#pragma once

#include <cstdint>
#include <string>

namespace Tk3D::UI {

enum class LineKey {
    Ignored, // nothing changed
    Edited,  // the text lost its last character or gained `c`
    Enter,   // 13: accept
    Escape,  // 27: cancel
};

// Applies one typed byte: backspace (8) removes the last character of a non-empty text; any byte
// from 32 up (128..255 included) is appended while the text is shorter than `maxLength`, a space
// only to a non-empty text; other control bytes are ignored.
LineKey typeIntoLine(std::string& text, int32_t maxLength, uint8_t c);

// Whether the text holds a character other than the space.
bool holdsNonSpace(const std::string& text);

// The text followed by "|" in the second half of each blink cycle of 2 * `period` milliseconds
// (`period` at least 1), the text alone in the first half.
std::string lineWithCursor(const std::string& text, uint32_t timeMs, int32_t period);

} // namespace Tk3D::UI
