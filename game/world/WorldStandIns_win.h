// Operations of the world that the menus, the sound events and the saved games will provide;
// until then each does the least its callers rely on.
#pragma once

namespace Tk3D {

// The sound events of "Events.txt" (none yet) and the music queue.
void loadSoundEvents();
void clearMusicQueue();
// The saved games of the Storage folder into JWorld::savedGames.
void listSavedGames();

} // namespace Tk3D
