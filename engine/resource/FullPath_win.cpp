/*
 * Asks Windows for full paths and converts text between the ANSI code page and wide characters,
 * keeping no state between calls. Both path functions call Windows twice, first for the room
 * needed and then for the text, and answer an empty string if either call fails. The extended form
 * widens the path first, then resolves it, then adds the prefix.
 */
#include "engine/resource/FullPath_win.h"

#include <windows.h>

#include <string>
#include <vector>

namespace Tk3D {

std::string fullPathName(const char* path)
{
    const DWORD needed = GetFullPathNameA(path, 0, nullptr, nullptr);
    if (needed == 0)
        return {};
    std::vector<char> buffer(needed + 1);
    const DWORD length = GetFullPathNameA(path, static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    // A result as large as the buffer is a request for more room, not a length, as when the
    // current directory changed between the two calls.
    if (length == 0 || length >= buffer.size())
        return {};
    return std::string(buffer.data(), length);
}

std::wstring widenAnsi(const std::string& text)
{
    // The conversion call treats a length of 0 as an error, so empty text is answered here.
    if (text.empty())
        return {};
    const int needed = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    if (needed > 0)
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), needed);
    return wide;
}

std::string narrowToAnsi(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int needed = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                           nullptr);
    std::string narrow(static_cast<std::size_t>(needed), '\0');
    if (needed > 0)
        WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), narrow.data(), needed, nullptr,
                            nullptr);
    return narrow;
}

std::wstring extendedPathName(const std::string& path)
{
    const std::wstring wide = widenAnsi(path);
    // Without this test `\\?\C:\a` would be taken for a network path below and become
    // `\\?\UNC\?\C:\a`.
    if (wide.starts_with(L"\\\\?\\"))
        return wide;
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return {};
    std::vector<wchar_t> buffer(needed + 1);
    const DWORD length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0 || length >= buffer.size())
        return {};
    const std::wstring full(buffer.data(), length);
    if (full.starts_with(L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

} // namespace Tk3D
