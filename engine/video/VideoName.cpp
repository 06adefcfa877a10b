/*
 * Widens a name without any code page.
 */
#include "engine/video/VideoName.h"

namespace Tk3D {

std::optional<std::wstring> widenVideoName(std::string_view name)
{
    if (name.size() > kMaxVideoNameLength)
        return std::nullopt;
    std::wstring wide;
    wide.reserve(name.size());
    // Through unsigned char, byte 0xE9 becomes 0x00E9, not a sign-extended 0xFFE9.
    for (const char c : name)
        wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return wide;
}

} // namespace Tk3D
