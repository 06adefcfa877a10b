/*
 * Looks up, empties and copies out the nodes, working directly on the base class's structural
 * dependants, so no second list must be kept in step.
 */
#include "engine/light/NodeList.h"

#include <algorithm>

namespace Tk3D {

bool CNodeList::contains(JNode* node) const
{
    const auto& list = structuralDependants();
    return node && std::find(list.begin(), list.end(), node) != list.end();
}

void CNodeList::clear()
{
    // Reads the list afresh on each pass because a removal changes it.
    while (!structuralDependants().empty())
        removeStructuralDependant(structuralDependants().back());
}

std::vector<JNode*> CNodeList::nodes() const
{
    std::vector<JNode*> result;
    result.reserve(structuralDependants().size());
    // The downcast relies on add, which takes only JNode pointers.
    for (JSceneGraphObject* object : structuralDependants())
        result.push_back(static_cast<JNode*>(object));
    return result;
}

} // namespace Tk3D
