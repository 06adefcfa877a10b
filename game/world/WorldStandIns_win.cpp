#include "game/world/WorldStandIns_win.h"

#include "game/pool/World.h"

namespace Tk3D {

void JNMsg::initSession() {}

void JNMsg::closeSession() {}

void loadSoundEvents() {}

void clearMusicQueue() {}

void listSavedGames()
{
    JWorld::instance().savedGames.clear();
}

void JWorld::applyDefaultCamera()
{
    cameraMode = 0;
    zoom = 1.0f;
    savedZoom = 1.0f;
    cameraYaw = 0;
    cameraPitch = 0;
    lookYaw = 0;
    lookPitch = 0;
}

// The first room; the user interface is not loaded yet.
void JWorld::setupMenus()
{
    loadRoom();
}

} // namespace Tk3D
