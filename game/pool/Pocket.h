// JPocket: one pocket of the loaded table, made by the world from the table's pocket nodes. Its two
// boxes are measured once, at construction: the pocket does not follow later moves of its node.
#pragma once

#include "engine/scene/Bounds.h"
#include "engine/scene/Node.h"
#include "game/pool/IdRegistry.h"

namespace Tk3D {

class JPocket : public JIDClass<JPocket> {
public:
    // Measures the node and registers the pocket under `id`.
    JPocket(int32_t id, JNode* node);

    JNode* getNode() const { return m_node.get(); }
    // The node's bounds in its own frame (the frame of its nearest node with a transform).
    const CBoundingBoxf& getBox() const { return m_box; }
    // The same box in world coordinates.
    const CBoundingBoxf& getWorldBox() const { return m_worldBox; }

private:
    JPtr<JNode> m_node;
    CBoundingBoxf m_box;
    CBoundingBoxf m_worldBox;
};

} // namespace Tk3D
