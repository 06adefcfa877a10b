// Operations of the world that the menus and the sound events will provide;
// until then each does the least its callers rely on.
#pragma once

#include <cstdint>

namespace Tk3D {

// The sound events of "Events.txt" (none yet) and the music queue.
void loadSoundEvents();
void clearMusicQueue();
// The playlist of "Music" read again, and its current entry started when nothing plays.
void loadPlaylist();
void playCurrentMusic();
// A linear volume (0..1) in hundredths of a decibel, as the sound output takes it.
int32_t volumeToHundredthsDb(float volume);

} // namespace Tk3D
