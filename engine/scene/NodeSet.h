// An ordered set of counted nodes: each node is held once, in the order of insertion, so that every
// walk over the set visits the nodes in a deterministic order.
#pragma once

#include <algorithm>
#include <vector>

#include "engine/core/JClass.h"

namespace Tk3D {

class JNode;

template <class Node>
class CNodeSetOf {
public:
    using const_iterator = typename std::vector<JPtr<Node>>::const_iterator;

    // Adds the node unless it is already held; returns whether it was added.
    bool insert(Node* node)
    {
        if (contains(node))
            return false;
        m_nodes.emplace_back(node);
        return true;
    }
    // Removes the node; returns the number of entries removed (0 or 1).
    std::size_t erase(Node* node)
    {
        auto it = std::find_if(m_nodes.begin(), m_nodes.end(), [node](const JPtr<Node>& p) { return p.get() == node; });
        if (it == m_nodes.end())
            return 0;
        m_nodes.erase(it);
        return 1;
    }
    bool contains(Node* node) const
    {
        return std::any_of(m_nodes.begin(), m_nodes.end(), [node](const JPtr<Node>& p) { return p.get() == node; });
    }
    std::size_t size() const { return m_nodes.size(); }
    bool empty() const { return m_nodes.empty(); }
    void clear() { m_nodes.clear(); }
    const_iterator begin() const { return m_nodes.begin(); }
    const_iterator end() const { return m_nodes.end(); }

private:
    std::vector<JPtr<Node>> m_nodes;
};

using CNodeSet = CNodeSetOf<JNode>;

} // namespace Tk3D
