// Windows character sets and code pages: the code page of a character set, and 8-bit text in a
// code page to wide text and back.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace Tk3D {

// The ANSI code page of a Windows character set (ANSI_CHARSET and unknown sets: CP_ACP).
UINT codePageOfCharset(uint32_t charset);

std::wstring toWide(std::string_view text, UINT codePage);
// Characters the code page lacks become its default character.
std::string toNarrow(std::wstring_view text, UINT codePage);

} // namespace Tk3D
