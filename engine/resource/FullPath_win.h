// The absolute form of a path, as the platform's ANSI path functions make it.
#pragma once

#include <string>

namespace Tk3D {

// GetFullPathNameA's answer for `path`; empty when Windows cannot make one (GetLastError() then
// tells why).
std::string fullPathName(const char* path);

} // namespace Tk3D
