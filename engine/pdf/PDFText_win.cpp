// Windows' wide strings and conversions: BSTRs and the system's code pages.
#include <windows.h>
#include <oleauto.h>

#include "engine/core/CodePage_win.h"
#include "engine/pdf/PDFText.h"

namespace Tk3D::PDFText {

// The casts below view char16_t text as wchar_t in place, which needs units of equal size.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

char16_t* allocWide(const char16_t* text, size_t length)
{
    // The system allocates the block and adds a terminator, so it must go back through freeWide
    // and never through std::free.
    return reinterpret_cast<char16_t*>(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text), UINT(length)));
}

void freeWide(char16_t* text)
{
    SysFreeString(reinterpret_cast<BSTR>(text));
}

std::u16string fromAnsi(std::span<const uint8_t> bytes)
{
    // The view carries its own length, so the bytes need no terminator.
    const std::wstring wide = toWide(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                     CP_ACP);
    return std::u16string(wide.begin(), wide.end());
}

std::string toAnsi(std::u16string_view text)
{
    return toNarrow(std::wstring_view(reinterpret_cast<const wchar_t*>(text.data()), text.size()), CP_ACP);
}

std::string toCharset(std::u16string_view text, uint32_t charset)
{
    // The character set is first mapped to its code page, unlike in toAnsi, which uses CP_ACP
    // directly.
    return toNarrow(std::wstring_view(reinterpret_cast<const wchar_t*>(text.data()), text.size()),
                    codePageOfCharset(charset));
}

} // namespace Tk3D::PDFText
