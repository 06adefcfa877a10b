/*
 * Formats text from a printf-style format without handing that format to printf as it stands. The
 * format is first split into literal pieces and conversions, then the conversions are compared
 * with the arguments by kind and order, and only after that is the output built piece by piece.
 * Each conversion becomes a small format of its own with a length chosen here, so snprintf gets
 * one value of the type it expects. A format that fails either check comes back unchanged.
 */
#include "engine/text/CheckedFormat.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace Tk3D {

namespace {

// One piece of a format: literal text, or one conversion with its flags, width and precision.
struct Piece {
    // A view into the caller's format, so a piece must not outlive it.
    std::string_view literal; // for a literal piece
    bool isConversion = false;
    CFormatArg::Kind kind = CFormatArg::kInteger;
    std::string directive; // "%" flags width precision, without length and conversion
    char conversion = 0;
};

// Caps width and precision at 999 each, which bounds the padding a format can ask for.
constexpr int kMaxDigits = 3;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

Piece literal(std::string_view text)
{
    Piece p;
    p.literal = text;
    return p;
}

// Splits `format` into pieces; nullopt when a conversion is refused.
std::optional<std::vector<Piece>> parse(std::string_view f)
{
    std::vector<Piece> pieces;
    std::size_t i = 0;
    while (i < f.size()) {
        const std::size_t percent = f.find('%', i);
        // Also true when no percent sign is left (npos); the rest of the format then becomes the
        // last literal.
        if (percent != i) {
            const std::size_t end = percent == std::string_view::npos ? f.size() : percent;
            pieces.push_back(literal(f.substr(i, end - i)));
            i = end;
            continue;
        }
        std::size_t j = i + 1;
        if (j < f.size() && f[j] == '%') {
            // Of "%%" only the second sign is kept as literal text.
            pieces.push_back(literal(f.substr(j, 1)));
            i = j + 1;
            continue;
        }
        Piece p;
        p.isConversion = true;
        p.directive.push_back('%');
        // strchr also finds the terminating zero of its list, so a zero byte in the format would
        // pass as a flag without the extra test. The tests below exclude it for the same reason.
        while (j < f.size() && std::strchr("-+ #0", f[j]) && f[j] != '\0')
            p.directive += f[j++];
        // "%5.2f" yields the directive "%5.2". A "*" is not a digit, so it reaches the conversion
        // test and is refused there.
        for (int pass = 0; pass < 2; ++pass) { // width, then precision
            if (pass == 1) {
                if (j >= f.size() || f[j] != '.')
                    break;
                p.directive += f[j++];
            }
            int digits = 0;
            while (j < f.size() && isDigit(f[j])) {
                if (++digits > kMaxDigits)
                    return std::nullopt;
                p.directive += f[j++];
            }
        }
        // The length is skipped and not stored: "%hhd" and "%lld" give the same piece.
        if (j < f.size() && (f[j] == 'h' || f[j] == 'l')) {
            const char length = f[j++];
            if (j < f.size() && f[j] == length)
                ++j;
        } else if (j < f.size() && std::strchr("Ljzt", f[j]) && f[j] != '\0') {
            ++j;
        }
        if (j >= f.size())
            return std::nullopt;
        const char c = f[j];
        if (std::strchr("diuoxXc", c) && c != '\0')
            p.kind = CFormatArg::kInteger;
        else if (std::strchr("eEfFgGaA", c) && c != '\0')
            p.kind = CFormatArg::kFloat;
        else if (c == 's')
            p.kind = CFormatArg::kText;
        else
            return std::nullopt;
        p.conversion = c;
        pieces.push_back(std::move(p));
        i = j + 1;
    }
    return pieces;
}

bool matches(const std::vector<Piece>& pieces, std::span<const CFormatArg> args)
{
    std::size_t next = 0;
    for (const Piece& p : pieces) {
        if (!p.isConversion)
            continue;
        if (next >= args.size() || args[next].kind() != p.kind)
            return false;
        ++next;
    }
    // Arguments left over refuse the format just as missing ones do.
    return next == args.size();
}

// `directive` must hold one conversion that fits the value's type exactly. The first snprintf only
// measures; the buffer has one byte more for the terminator, which is not appended.
template <class... Values>
void append(std::string& out, const std::string& directive, Values... values)
{
    const int length = std::snprintf(nullptr, 0, directive.c_str(), values...);
    if (length <= 0)
        return;
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
    std::snprintf(buffer.data(), buffer.size(), directive.c_str(), values...);
    out.append(buffer.data(), static_cast<std::size_t>(length));
}

void appendConversion(std::string& out, const Piece& p, const CFormatArg& arg)
{
    switch (p.conversion) {
    case 'd':
    case 'i':
        // The stored integer is 64 bits wide, hence "ll": "%5hd" with 42 runs as "%5lld" and gives
        // three spaces and 42.
        append(out, p.directive + "lld", static_cast<long long>(arg.integer()));
        break;
    case 'c':
        // Only the low byte counts: 321 prints as character 65, "A".
        append(out, p.directive + "c", static_cast<int>(static_cast<unsigned char>(arg.integer())));
        break;
    case 'u':
    case 'o':
    case 'x':
    case 'X':
        // A negative value prints as its unsigned 64-bit pattern, so -1 with "x" gives sixteen
        // f's.
        append(out, p.directive + "ll" + p.conversion, static_cast<unsigned long long>(arg.integer()));
        break;
    case 's': {
        // The text may hold zero bytes or lack a terminator: format a terminated copy.
        const std::string text(arg.text());
        append(out, p.directive + "s", text.c_str());
        break;
    }
    // Only the float conversions get here, since parse() refuses all other letters; a double needs
    // no length.
    default:
        append(out, p.directive + p.conversion, arg.floating());
        break;
    }
}

} // namespace

bool formatMatches(std::string_view format, std::span<const CFormatArg> args)
{
    const auto pieces = parse(format);
    // An empty format parses to an empty list, not to nullopt, and so matches an empty argument
    // list.
    return pieces && matches(*pieces, args);
}

std::string formatChecked(std::string_view format, std::span<const CFormatArg> args)
{
    const auto pieces = parse(format);
    if (!pieces || !matches(*pieces, args))
        return std::string(format);
    std::string out;
    std::size_t next = 0;
    for (const Piece& p : *pieces) {
        // The index stays in range because matches() has found as many arguments as conversions.
        if (p.isConversion)
            appendConversion(out, p, args[next++]);
        else
            out += p.literal;
    }
    return out;
}

} // namespace Tk3D
