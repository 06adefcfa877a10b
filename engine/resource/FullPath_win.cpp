#include "engine/resource/FullPath_win.h"

#include <windows.h>

#include <vector>

namespace Tk3D {

std::string fullPathName(const char* path)
{
    const DWORD needed = GetFullPathNameA(path, 0, nullptr, nullptr);
    if (needed == 0)
        return {};
    std::vector<char> buffer(needed + 1);
    const DWORD length = GetFullPathNameA(path, static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0 || length >= buffer.size())
        return {};
    return std::string(buffer.data(), length);
}

} // namespace Tk3D
