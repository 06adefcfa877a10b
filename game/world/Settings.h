// The settings file "global.txt": the Controls section (the input action map's bindings), the
// Game section (the world's settings) and the engine section "Tk3D" (video and audio). Portable:
// the Windows half (Settings_win.h) reads it through the resources and writes it into Storage.
//
// Reading: the sections are read in the order Controls, Game, Tk3D, each only when it is the
// current token; whatever follows is not read. Game keys are optional but must come in the order
// DebugStats, InvertY, MusicVolume, PostProcessing, Sensitivity, Volume (another order fails with
// "Attempt to leave section before all data is read"); MusicVolume and Sensitivity are clamped to
// 0..1, Volume to -1..1. Errors are the reader's exception.
//
// Writing: CR LF line ends, two blanks per level, floats as a stream writes them ("0.5", "1");
// Volume only when it is not negative.
#pragma once

#include <functional>
#include <string>

#include "engine/app/AppSettings.h"

namespace Tk3D {

class CStructuredDataText;
class JWorld;
struct CActionMapState;

// Reads the settings text of `reader`; the engine section's body goes to `readEngineSection`.
void readSettingsText(CStructuredDataText& reader, JWorld& world, CActionMapState& controls,
                      const std::function<void(CStructuredDataText&)>& readEngineSection);

// The whole file as written.
std::string formatSettings(const JWorld& world, const CActionMapState& controls, const AppSettings& app,
                           const EngineTextureConfig& textures);

} // namespace Tk3D
