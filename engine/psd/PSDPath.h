// JPSDPath: a vector path of a PSD file as a scene node, used as a hit area. It is never drawn;
// its event handler reports the node when the pick point of the current event lies inside one
// of its closed subpaths.
//
//   path->readRecord(in, documentWidth, documentHeight);     // once per 26-byte record
//   dispatchEvent(root, 1, {x, y, FLT_MAX}, {x, y, -FLT_MAX}); // sceneQueries().eventHit == path
//
// The pick point is where the event segment, taken into the path's frame (the document's pixel
// space of its scene), crosses the plane z = 0; a segment parallel to that plane is tested at
// its midpoint, and one that does not reach it misses.
#pragma once

#include "engine/psd/PathShape.h"
#include "engine/scene/Node.h"

namespace Tk3D {

class JPSDPath : public JNode, public CPathShape {
public:
    JPSDPath();
    // Clone copy: the subpaths and bounds, and the handler again.
    JPSDPath(const JPSDPath& source, CloneMap* map);
    TK3D_SCENE_CLONE(JPSDPath)

    // Widens the box by the path's bounds.
    void computeBounds(CBoundingBoxf& box) override;

    // The event handler: 1 and sceneQueries().eventHit = this when the pick point is inside,
    // else 0.
    int hitTest();
};

} // namespace Tk3D
