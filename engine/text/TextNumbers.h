// Conversions of one text element to a number. An element converts only when all of it is the
// number: "12abc", a sign on an unsigned number and values out of range give no value.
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

// A float read from the start of the element, as the C library reads "%f"; what follows the
// number is ignored. No value when the element does not start with a number.
std::optional<float> toFloat(std::string_view text);

} // namespace Tk3D::TextNumbers
