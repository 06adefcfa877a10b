/*
 * Makes a PSD path a hit area: both constructors install hitTest() as the node's event handler,
 * which takes the event segment into the path's frame and tests its crossing with z = 0 against
 * the subpaths.
 */
#include "engine/psd/PSDPath.h"

#include <cmath>

#include "engine/scene/SceneQueries.h"

namespace Tk3D {

JPSDPath::JPSDPath()
{
    setHandler(static_cast<Handler>(&JPSDPath::hitTest));
}

JPSDPath::JPSDPath(const JPSDPath& source, CloneMap* map) : JNode(source, map), CPathShape(source)
{
    setHandler(static_cast<Handler>(&JPSDPath::hitTest));
}

void JPSDPath::computeBounds(CBoundingBoxf& box)
{
    box.merge(bounds);
}

int JPSDPath::hitTest()
{
    validateIfChanged();
    CSceneQueries& q = sceneQueries();
    CVector3f from = q.eventFrom, to = q.eventTo;
    if (JNode* frame = getFrameNode()) {
        const CMatrix& toFrame = frame->getInverseWorldMatrix();
        from = toFrame.transformCoord(from);
        to = toFrame.transformCoord(to);
    }
    // From z 10 to z -30, t is 0.25. Equal z values divide by zero, and the infinite or NaN result
    // selects the midpoint.
    float t = from.z / (from.z - to.z);
    if (!std::isfinite(t))
        t = 0.5f;
    else if (t < 0 || t > 1)
        return 0;
    const float x = from.x + t * (to.x - from.x), y = from.y + t * (to.y - from.y);
    if (!contains(x, y))
        return 0;
    q.eventHit = this;
    return 1;
}

} // namespace Tk3D
