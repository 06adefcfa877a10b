/*
 * Finds a table scene's pocket nodes by name, and builds pockets that measure their node before
 * they enter the registry.
 */
#include "game/pool/Pocket.h"

#include <string>

#include "engine/scene/Scene.h"

namespace Tk3D {

std::map<int32_t, JNode*> tablePocketNodes(const JScene& table)
{
    constexpr int32_t kMaxPockets = 16;
    std::map<int32_t, JNode*> pockets;
    // A missing node leaves a gap: without "luza_3" there is no id 2, and "luza_4" is still id 3.
    for (int32_t id = 0; id < kMaxPockets; ++id)
        if (JNode* node = table.getNamedNode("luza_" + std::to_string(id + 1)))
            pockets.emplace(id, node);
    return pockets;
}

JPocket::JPocket(int32_t id, JNode* node) : JIDClass(id), m_node(node)
{
    if (node) {
        node->validateIfChanged();
        node->computeBounds(m_box);
        if (m_box.isNonEmpty())
            m_worldBox.extendByTransformedBox(m_box, node->getWorldMatrix());
    }
    enterRegistry();
}

} // namespace Tk3D
