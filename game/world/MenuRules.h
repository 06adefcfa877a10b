// The menus' rules that need no device: what a quit control does, the names of the statistics
// page, the cue textures and the room scenes behind the game settings' items.
#pragma once

#include <cstdint>
#include <string>

namespace Tk3D {

// What a quit control leads to.
enum class QuitEffect {
    EndProgram,      // the settings are written and the program ends (exit code 0)
    AskToQuit,       // "page_ingame_menu" current and "popup_query_quit" shown
    BackToStartMenu, // the match ends and the start menu shows
};

// "quit" of the start menu and "yes" of "popup_query_quit" (JWorld::onQuit).
QuitEffect quitEffect(bool paused);
// "quit" of the in-game menu (JWorld::onIngameQuit): it asks while the game can go on.
QuitEffect ingameQuitEffect(bool paused, bool resumeEnabled);

// "page_stats_" followed by the game type's name.
std::string statsPageName(const std::string& gameType);

// The cue texture of a "cue_type" item (folder "pool_tex/kii"); null for an item outside the three
// textures (saved games and the network may bring any index).
const char* cueTextureName(int32_t item);

// The room scene of a "room_type" item: "room_<item + 1>.scn".
std::string roomSceneName(int32_t item);

} // namespace Tk3D
