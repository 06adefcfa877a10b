/*
 * Turns the text of one element into a 32-bit integer or a float. The strict conversions strip
 * blanks, sign and base prefix themselves and then need readDigits to accept every character left.
 * The lenient ones let readLeadingNumber stop at the first foreign character, and apply the range
 * and the sign afterwards. Both add up digits in 64 bits, so a value past 32 bits is noticed
 * before it is narrowed. A text without a number gives an empty optional.
 */
#include "engine/text/TextNumbers.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

namespace Tk3D::TextNumbers {

int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // 99 is above every base in use, so the single test d >= base refuses foreign characters as
    // well as digits too large for the base, such as 8 in octal.
    return 99;
}

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Reads digits of the base up to the end of the text. No value when there is no digit, when a
// character is not a digit of the base, or when the value exceeds 32 bits.
std::optional<uint64_t> readDigits(std::string_view digits, int base)
{
    // Catches what is left of a lone sign or of "0x" once the caller has removed the prefix.
    if (digits.empty())
        return std::nullopt;
    uint64_t value = 0;
    for (char c : digits) {
        const int d = digitValue(c);
        if (d >= base)
            return std::nullopt;
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
        // Testing after each digit keeps value below 2^32 before the next multiplication, so the
        // 64-bit sum cannot wrap however long the text is.
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    return value;
}

std::string_view skipLeadingBlanks(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    return text.substr(i);
}

} // namespace

std::optional<int32_t> toInt32(std::string_view text)
{
    text = skipLeadingBlanks(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // A prefix needs at least two characters, so "0" alone stays decimal and gives 0, while "08"
    // becomes octal and fails on the 8.
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.size() >= 2 && text[0] == '0') {
        base = 8;
        text.remove_prefix(1);
    }
    const std::optional<uint64_t> magnitude = readDigits(text, base);
    if (!magnitude)
        return std::nullopt;
    if (negative) {
        // A magnitude of 2^31 is allowed only with a minus sign, for -2147483648. The negation is
        // done in 64 bits because 2^31 has no positive int32_t.
        if (*magnitude > 0x80000000ull)
            return std::nullopt;
        return static_cast<int32_t>(-static_cast<int64_t>(*magnitude));
    }
    if (base == 10 && *magnitude > 0x7FFFFFFFull)
        return std::nullopt;
    return static_cast<int32_t>(static_cast<uint32_t>(*magnitude));
}

std::optional<uint32_t> toUInt32(std::string_view text)
{
    text = skipLeadingBlanks(text);
    // A minus sign is left in place, so readDigits refuses it. The base is fixed at 10, which
    // makes "010" the number 10.
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    const std::optional<uint64_t> value = readDigits(text, 10);
    if (!value)
        return std::nullopt;
    return static_cast<uint32_t>(*value);
}

namespace {

struct LeadingNumber {
    uint64_t magnitude; // at most 2^32: larger values stop there
    bool negative;
    bool decimal;
};

std::optional<LeadingNumber> readLeadingNumber(std::string_view text, bool anyBase)
{
    text = skipLeadingBlanks(text);
    LeadingNumber number{0, false, true};
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        number.negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (anyBase && !text.empty() && text[0] == '0') {
        // "0x" followed by a hexadecimal digit is hexadecimal; otherwise the leading 0 starts an
        // octal number ("0x" alone is the number 0).
        if (text.size() >= 3 && (text[1] == 'x' || text[1] == 'X') && digitValue(text[2]) < 16) {
            base = 16;
            text.remove_prefix(2);
        } else {
            // The 0 itself stays in the text and counts as a digit, so "0x" alone yields one digit
            // and the value 0 instead of no value.
            base = 8;
        }
        number.decimal = false;
    }
    std::size_t digits = 0;
    for (; digits < text.size(); ++digits) {
        const int d = digitValue(text[digits]);
        if (d >= base)
            break;
        number.magnitude = number.magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
        // Stopping at 2^32, one above the largest 32-bit value, still shows callers the overflow
        // and keeps the next multiplication far from wrapping.
        if (number.magnitude > 0x100000000ull)
            number.magnitude = 0x100000000ull;
    }
    if (digits == 0)
        return std::nullopt;
    return number;
}

} // namespace

std::optional<int32_t> leadingInt32(std::string_view text)
{
    const std::optional<LeadingNumber> number = readLeadingNumber(text, true);
    if (!number)
        return std::nullopt;
    // For decimals the limit depends on the sign: "-2147483648" passes unchanged, while
    // "2147483648" is clamped to 2147483647.
    const uint64_t limit = number->decimal ? (number->negative ? 0x80000000ull : 0x7FFFFFFFull) : 0xFFFFFFFFull;
    if (number->magnitude > limit)
        return number->negative ? INT32_MIN : INT32_MAX;
    const uint32_t bits = static_cast<uint32_t>(number->magnitude);
    // Unsigned subtraction wraps by definition: "-5" gives the bits 0xFFFFFFFB, which read as -5.
    return static_cast<int32_t>(number->negative ? 0u - bits : bits);
}

std::optional<uint32_t> leadingUInt32(std::string_view text)
{
    const std::optional<LeadingNumber> number = readLeadingNumber(text, false);
    if (!number)
        return std::nullopt;
    const uint32_t bits = static_cast<uint32_t>(std::min<uint64_t>(number->magnitude, 0xFFFFFFFFull));
    return number->negative ? 0u - bits : bits;
}

std::optional<float> toFloat(std::string_view text)
{
    // strtof needs a terminating zero, which a string_view does not promise, hence the copy.
    const std::string terminated(text);
    const char* start = terminated.c_str();
    char* end = nullptr;
    const float value = std::strtof(start, &end);
    if (end == start)
        return std::nullopt;
    return value;
}

} // namespace Tk3D::TextNumbers
