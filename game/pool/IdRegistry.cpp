/*
 * Finds table objects by id and returns counted references, so a found object survives a later
 * clearing of its registry.
 */
#include "game/pool/IdRegistry.h"

#include "game/pool/Ball.h"
#include "game/pool/BallClass.h"
#include "game/pool/Pocket.h"

namespace Tk3D {

JPtr<JBallClass> findBallClass(int32_t id)
{
    return JIDClass<JBallClass>::find(id);
}

JPtr<JBall> findBall(int32_t id)
{
    return JIDClass<JBall>::find(id);
}

JPtr<JPocket> findPocket(int32_t id)
{
    return JIDClass<JPocket>::find(id);
}

} // namespace Tk3D
