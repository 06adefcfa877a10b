// CNodeList: a list of plain node pointers that forgets a node when the node is destroyed. It rides
// on the structural dependant list of node components, which every scene-graph object leaves when
// it dies; the list never marks its nodes changed. Lights keep their lit nodes in one, and the
// light scopes the node whose lights are switched on in the device. Portable.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/scene/Node.h"
#include "engine/scene/SceneGraphObject.h"

namespace Tk3D {

class CNodeList : public JNodeComponent {
public:
    CNodeList() = default;
    // Clone copy: starts empty.
    CNodeList(const CNodeList& source, CloneMap* map) : JNodeComponent(source, map) {}
    TK3D_SCENE_CLONE(CNodeList)

    // The nodes are plain members: a change of the list reaches none of them.
    void onInvalidate() override {}

    // Adds a node that is not yet held (null is never held); returns whether it was added.
    bool add(JNode* node) { return addStructuralDependant(node); }
    // Returns the number of entries removed (0 or 1).
    std::size_t remove(JNode* node) { return removeStructuralDependant(node) ? 1 : 0; }
    bool contains(JNode* node) const;
    void clear();
    std::size_t size() const { return structuralDependants().size(); }
    bool empty() const { return structuralDependants().empty(); }
    // The nodes in the order they were added.
    std::vector<JNode*> nodes() const;
};

} // namespace Tk3D
