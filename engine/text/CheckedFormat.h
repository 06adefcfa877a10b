// The one formatter for printf formats that come from data (localised texts, data files). The
// caller states the kinds of the values it passes; the format's conversions must ask for exactly
// those kinds, in that order, or the text is shown as it stands, so a mistranslated text can never
// read a value of the wrong kind or one that was not passed.
//
// Contracts:
// - Conversions: flags "-+ #0", a width and a precision of at most three digits each (no "*"), an
//   optional length ("hh", "h", "l", "ll", "L", "j", "z", "t"; ignored: the value's kind decides),
//   then d i u o x X c for an integer, e E f F g G a A for a float, s for a text; "%%" is a percent
//   sign. Anything else ("%n", "%p", "%*d", a "%" at the end) refuses the whole format.
// - formatChecked returns the formatted text, or `format` unchanged when it is refused or its
//   conversions do not match the arguments in number and kind.
// - Portable; the same output on every platform for integers and texts.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace Tk3D {

class CFormatArg {
public:
    enum Kind { kInteger, kFloat, kText };

    template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
    CFormatArg(T value) : m_kind(kInteger), m_integer(static_cast<int64_t>(value))
    {
    }
    CFormatArg(double value) : m_kind(kFloat), m_float(value) {}
    CFormatArg(float value) : m_kind(kFloat), m_float(value) {}
    CFormatArg(const char* text) : m_kind(kText), m_text(text ? text : "") {}
    CFormatArg(const std::string& text) : m_kind(kText), m_text(text) {}
    CFormatArg(std::string_view text) : m_kind(kText), m_text(text) {}

    Kind kind() const { return m_kind; }
    int64_t integer() const { return m_integer; }
    double floating() const { return m_float; }
    std::string_view text() const { return m_text; }

private:
    Kind m_kind;
    int64_t m_integer = 0;
    double m_float = 0;
    std::string_view m_text;
};

// Whether `format`'s conversions ask for exactly the kinds of `args`, in order.
bool formatMatches(std::string_view format, std::span<const CFormatArg> args);

std::string formatChecked(std::string_view format, std::span<const CFormatArg> args);
inline std::string formatChecked(std::string_view format, std::initializer_list<CFormatArg> args)
{
    return formatChecked(format, std::span<const CFormatArg>(args.begin(), args.size()));
}

} // namespace Tk3D
