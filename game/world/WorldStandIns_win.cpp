#include "game/world/WorldStandIns_win.h"


#include "engine/resource/ResourceSearch_win.h"
#include "engine/ui/UIRoot.h"
#include "game/pool/World.h"

namespace Tk3D {

// Until the menus are bound to the game's user interface: the description "all.ui" and the first
// room with the plain pool table, where the data has them.
void JWorld::setupMenus()
{
    if (resourceExists("all.ui", "ui"))
        UI::JUIRoot::load("all.ui", "ui");
    if (!resourceExists("room_1.scn", "Models"))
        return;
    loadSky("room_1.scn");
    loadTableModels(tableSceneName(nullptr, 1));
}

} // namespace Tk3D
