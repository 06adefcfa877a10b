/*
 * Converts text between an 8-bit code page and UTF-16 through the Windows API. Each direction
 * first asks for the length, sizes the string to it, then converts into it; a failed length query
 * gives an empty string.
 */
#include "engine/core/CodePage_win.h"

namespace Tk3D {

UINT codePageOfCharset(uint32_t charset)
{
    CHARSETINFO info{};
    // With TCI_SRCCHARSET the first argument carries the character set's value itself, not an
    // address, hence the casts.
    if (TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<uintptr_t>(charset)), &info, TCI_SRCCHARSET))
        return info.ciACP;
    return CP_ACP;
}

std::wstring toWide(std::string_view text, UINT codePage)
{
    if (text.empty())
        return {};
    // The explicit size keeps a terminator out of the count, so n is the exact string length.
    const int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

std::string toNarrow(std::wstring_view text, UINT codePage)
{
    if (text.empty())
        return {};
    const int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string narrow(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), narrow.data(), n, nullptr,
                            nullptr);
    return narrow;
}

} // namespace Tk3D
