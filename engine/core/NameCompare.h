// Names compared without regard to case: resource and file names, effect semantics and keywords,
// scene names, script member names. Only the letters A to Z fold (to a to z); every other byte or
// character compares as it is, whatever the locale. Header only: portable code and platform/ use
// it without linking anything.
#pragma once

#include <cstddef>
#include <string_view>
#include <type_traits>

namespace Tk3D {

template <class Char>
constexpr Char foldCase(Char c)
{
    return c >= Char('A') && c <= Char('Z') ? Char(c - Char('A') + Char('a')) : c;
}

// Negative, zero or positive as `a` sorts before, with or after `b` (folded characters compared as
// unsigned values, a prefix before the longer name).
template <class Char>
constexpr int compareIgnoringCase(std::basic_string_view<Char> a, std::basic_string_view<Char> b)
{
    using Unsigned = std::make_unsigned_t<Char>;
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto ca = Unsigned(foldCase(a[i]));
        const auto cb = Unsigned(foldCase(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

constexpr bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && compareIgnoringCase(a, b) == 0;
}
constexpr bool equalsIgnoringCase(std::wstring_view a, std::wstring_view b)
{
    return a.size() == b.size() && compareIgnoringCase(a, b) == 0;
}

constexpr bool lessIgnoringCase(std::string_view a, std::string_view b)
{
    return compareIgnoringCase(a, b) < 0;
}
constexpr bool lessIgnoringCase(std::wstring_view a, std::wstring_view b)
{
    return compareIgnoringCase(a, b) < 0;
}

// The order of name-keyed maps and sets; transparent, so they are searched with views too.
struct CNameLess {
    using is_transparent = void;
    constexpr bool operator()(std::string_view a, std::string_view b) const { return lessIgnoringCase(a, b); }
    constexpr bool operator()(std::wstring_view a, std::wstring_view b) const { return lessIgnoringCase(a, b); }
};

} // namespace Tk3D
