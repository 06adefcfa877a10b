#include "game/world/WorldStandIns_win.h"

#include "engine/resource/ResourceSearch_win.h"
#include "game/pool/World.h"

namespace Tk3D {

void loadSoundEvents() {}

void clearMusicQueue() {}

void listSavedGames()
{
    JWorld::instance().savedGames.clear();
}

// Until the menus are set up from the game's user interface description: the first room with the
// plain pool table, where the data has a room.
void JWorld::setupMenus()
{
    if (!resourceExists("room_1.scn", "Models"))
        return;
    loadSky("room_1.scn");
    loadTableModels(tableSceneName(nullptr, 1));
}

} // namespace Tk3D
