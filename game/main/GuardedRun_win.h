// The game's last line of defence: an exception that escapes the game is written to the error log
// and shown, and the process ends with a non-zero exit code.
#pragma once

#include <functional>
#include <string>

namespace Tk3D {

// Runs `body` and returns its result. A standard exception or a COM error that escapes it is
// logged (one line), a full-screen window is destroyed, the error box is shown when `showErrorBox`
// (and no debugger is attached), and the result is 1. Other exceptions pass on unchanged after a
// full-screen window was destroyed.
int runGuarded(const std::function<int()>& body, bool showErrorBox);

} // namespace Tk3D
