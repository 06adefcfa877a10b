// JPocket: one pocket of the loaded table, made by the world from the table's pocket nodes. Its two
// boxes are measured once, at construction: the pocket does not follow later moves of its node.
#pragma once

#include <cstdint>
#include <map>

#include "engine/scene/Bounds.h"
#include "engine/scene/Node.h"
#include "game/pool/IdRegistry.h"

namespace Tk3D {

class JScene;

// The pockets a table scene makes, by id: its nodes "luza_1" to "luza_16" are the pockets 0 to 15.
std::map<int32_t, JNode*> tablePocketNodes(const JScene& table);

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
