/*
 * Holds the process-wide query and service state, and runs a node's handler with the event data
 * placed there.
 */
#include "engine/scene/SceneQueries.h"

#include "engine/scene/Node.h"

namespace Tk3D {

CSceneQueries& sceneQueries()
{
    static CSceneQueries queries;
    return queries;
}

CSceneServices& sceneServices()
{
    static CSceneServices services;
    return services;
}

int dispatchEvent(JNode* target, unsigned long mask, const CVector3f& from, const CVector3f& to)
{
    CSceneQueries& q = sceneQueries();
    // Puts the outer event's data back on return or exception, so handlers can dispatch nested
    // events; eventHit is not restored.
    struct Restore {
        CSceneQueries& q;
        unsigned long mask;
        CVector3f from, to;
        ~Restore()
        {
            q.eventMask = mask;
            q.eventFrom = from;
            q.eventTo = to;
        }
    } restore{q, q.eventMask, q.eventFrom, q.eventTo};
    q.eventMask = mask;
    q.eventFrom = from;
    q.eventTo = to;
    q.eventHit = nullptr;
    return target ? target->fireHandler() : 0;
}

} // namespace Tk3D
