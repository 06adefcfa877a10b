// The file name of a video, from the game's narrow text to the wide name the filter graph opens.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Tk3D {

// Video file names are at most this many characters long.
constexpr size_t kMaxVideoNameLength = 259;

// Each byte becomes the code unit of the same value; nullopt for a name longer than the limit.
std::optional<std::wstring> widenVideoName(std::string_view name);

} // namespace Tk3D
