#include <memory>

#include "game/net/NetMsg.h"
#include "game/net/WinQueueSync_win.h"

namespace Tk3D {

void JNMsg::initSession(JWorld& world)
{
    createQueue(world, std::make_unique<CWinQueueSync>(kIncomingQueuePlaces));
}

void JNMsg::closeSession(JWorld& world)
{
    destroyQueue(world);
}

} // namespace Tk3D
