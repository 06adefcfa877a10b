// The characters typed since the previous frame: one byte each, in arrival order. The window
// appends what its character messages bring, the frame empties the text right after the engine's
// update, and the user interface reads it during the update. Tests write it directly.
#pragma once

#include <string>

namespace Tk3D {

std::string& typedCharacters();

} // namespace Tk3D
