/*
 * Turns a shot record into plain numbers and registry ids for sending, and turns received ids back
 * into objects, refusing a record whose objects cannot be found.
 */
#include "game/net/HitParamsMessage.h"

namespace Tk3D {

namespace {

template <class T>
int32_t idOrNone(const JPtr<T>& object)
{
    return object ? object->getId() : -1;
}

} // namespace

CHitParamsBody hitParamsBody(const CHitParams& hit)
{
    return {hit.yaw,
            hit.pitch,
            hit.spinX,
            hit.spinY,
            hit.strength,
            idOrNone(hit.cueBall),
            idOrNone(hit.targetClass),
            idOrNone(hit.targetPocket)};
}

bool resolveHitParams(const CHitParamsBody& body, CHitParams& out)
{
    JBall* cueBall = JBall::find(body.cueBall);
    JBallClass* targetClass = JBallClass::find(body.targetClass);
    JPocket* targetPocket = JPocket::find(body.targetPocket);
    // Runs before the first write to out. A target id of -1 passes as no target, while an id of 7
    // passes only if the registry finds it.
    if (!cueBall || (body.targetClass != -1 && !targetClass) || (body.targetPocket != -1 && !targetPocket))
        return false;
    out.yaw = body.yaw;
    out.pitch = body.elevation;
    out.spinX = body.tipX;
    out.spinY = body.tipY;
    out.strength = body.cueOffset;
    out.cueBall = cueBall;
    out.targetClass = targetClass;
    out.targetPocket = targetPocket;
    return true;
}

} // namespace Tk3D
