#include "game/pool/Pocket.h"

namespace Tk3D {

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
