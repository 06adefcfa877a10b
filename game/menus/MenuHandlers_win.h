// How the quit handlers write the settings file (writeSettings by default); tests record it. The
// quit message itself goes through the user interface's uiState().postQuit, which the set-up
// installs.
#pragma once

namespace Tk3D {

class JWorld;

using SettingsWriter = bool (*)(const JWorld& world);
SettingsWriter& settingsWriter();

} // namespace Tk3D
