// The absolute form of a path, as the platform's ANSI path functions make it, and the extended form
// that the wide file functions take at any length.
#pragma once

#include <string>

namespace Tk3D {

// GetFullPathNameA's answer for `path`; empty when Windows cannot make one (GetLastError() then
// tells why).
std::string fullPathName(const char* path);

// Text of the ANSI code page as wide characters, and back.
std::wstring widenAnsi(const std::string& text);
std::string narrowToAnsi(const std::wstring& text);

// The full path of `path` (ANSI, relative or absolute, "/" or "\") behind the prefix "\\?\"
// ("\\?\UNC\" for a network path), which the wide file functions take past MAX_PATH
// characters. Empty when Windows cannot make a full path (GetLastError() then tells why).
std::wstring extendedPathName(const std::string& path);

} // namespace Tk3D
