// Conversions of one text element to a number. The strict ones (toInt32, toUInt32) convert an
// element only when all of it is the number: "12abc", a sign on an unsigned number and values out
// of range give no value. leadingInt32, leadingUInt32 and toFloat read the number an element starts with, as
// the typed readers of the structured text format do.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace Tk3D::TextNumbers {

// The value of a hexadecimal digit of either case (0 to 15), or 99 for any other character.
int digitValue(char c);

// Decimal, "0x" hexadecimal or leading-0 octal, with an optional sign. A decimal value must fit a
// signed 32-bit integer; a hexadecimal or octal value may use all 32 bits (0xFFFFFFFF is -1).
std::optional<int32_t> toInt32(std::string_view text);

// Decimal with an optional "+"; at most 4294967295.
std::optional<uint32_t> toUInt32(std::string_view text);

// The integer an element starts with, as the C library's scanf reads "%i": optional blanks and
// sign, then decimal, "0x" hexadecimal or leading-0 octal digits as far as they go; what follows
// them is ignored ("12abc" is 12, "7.5" is 7, "08" is 0). A hexadecimal or octal value may use all
// 32 bits (0xFFFFFFFF is -1); a value past that range, or a decimal one past the signed range, is
// clamped to the signed range. No value when the element does not start with a number.
std::optional<int32_t> leadingInt32(std::string_view text);

// The decimal integer an element starts with, as scanf reads "%lu": a minus sign wraps ("-1" is
// 4294967295) and a value past 32 bits is clamped to 4294967295. No value when the element does
// not start with a number.
std::optional<uint32_t> leadingUInt32(std::string_view text);

// A float read from the start of the element, as the C library reads "%f"; what follows the
// number is ignored. No value when the element does not start with a number.
std::optional<float> toFloat(std::string_view text);

} // namespace Tk3D::TextNumbers
