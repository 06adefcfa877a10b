// The world's sound events and its music.
//
// - loadSoundEvents (once, from the world's initialisation): keeps the output volume found on the
//   primary buffer (put back by the world's tearDown) and applies the "Volume" setting, or takes
//   the setting from the output when it was never set; reads "Events.txt" of folder "Sound" (named
//   sections of wave files of folder "sound"), binds the game's eight event lists, then loads the
//   playlist. A missing file, a syntax error or a wave that cannot be played raises an error.
// - loadPlaylist: the music files of "playlist.txt" (folder "Music") that DirectMusic can play, in
//   a shuffled order (game/world/MusicPlaylist.h); playing starts at once.
// - updateMusic (each frame), stopMusic, clearMusicQueue (before the sound output changes and at
//   the world's end).
#pragma once

#include "game/world/MusicPlaylist.h"

namespace Tk3D {

void loadSoundEvents();

void loadPlaylist();
void playCurrentMusic();
void updateMusic();
void stopMusic(bool wait);
void clearMusicQueue();

// The process's playlist.
const CMusicPlaylist& musicPlaylist();

} // namespace Tk3D
