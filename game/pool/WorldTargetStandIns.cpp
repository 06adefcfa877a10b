// Stand-ins of the target steps that the aiming steps call until the targets work lands: the
// special-action line and ball in hand do nothing, and the target pocket is set.
#include "engine/core/Clock.h"
#include "engine/core/Random.h"
#include "game/pool/World.h"

namespace Tk3D {

void JWorld::applyBallInHandAndSpecialActions(CUpdateFrame&) {}

void JWorld::setTargetPocket(JPocket* pocket)
{
    shot.targetPocket = pocket;
    pulseStartTime = int32_t(frameClock().time) - (nextRandom() % 64) * 3000;
}

} // namespace Tk3D
