// Stand-ins of room, table and sky loading, until they are built: the world has no room.
#include "game/pool/World.h"

namespace Tk3D {

void JWorld::loadRoom() {}

void JWorld::loadSky(const std::string&) {}

void JWorld::loadTableModels(const std::string&) {}

} // namespace Tk3D
