// Room, table and sky loading come with the game's data set; until then the world has no room.
#include "game/pool/World.h"

namespace Tk3D {

void JWorld::loadRoom(int32_t) {}

void JWorld::loadSky() {}

void JWorld::loadTableModels() {}

} // namespace Tk3D
