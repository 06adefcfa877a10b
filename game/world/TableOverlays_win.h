// The node that draws the table overlays (ball shadows, aim traces) in the scene group. It draws
// nothing yet: the overlays come with the world's drawing.
#pragma once

#include "engine/scene/Node.h"

namespace Tk3D {

class JTableOverlays : public JNode {
public:
    JTableOverlays() = default;
    JTableOverlays(const JTableOverlays& source, CloneMap* map) : JNode(source, map) {}
    void clone(JPtr<JSceneGraphObject>& result, CloneMap* map) override { result = new JTableOverlays(*this, map); }
};

} // namespace Tk3D
