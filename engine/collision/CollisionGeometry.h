// Collision geometry of a model: convex hulls under a binary tree of axis-aligned boxes, read from
// the collision data block of a scene file. Plain data, no scene-graph dependency: the collision
// data component owns one and rebuilds it from its block when it validates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/Math.h"

namespace Tk3D {

// One convex hull: the convex hull of its vertices. Two hulls can touch only when their masks share
// a bit. The centre is the vertex mean as stored in the block; queries do not read it.
struct CCollisionConvex {
    uint32_t mask = 0;
    std::vector<CVector3f> vertices;
    CVector3f centre;
};

// A node of the box tree. Leaves carry a hull; inner nodes carry two children. All pointers point
// into the vectors of the geometry that holds the node.
struct CCollisionNode {
    CVector3f boxMin;
    CVector3f boxMax;
    const CCollisionConvex* hull = nullptr;
    const CCollisionNode* first = nullptr;
    const CCollisionNode* second = nullptr;

    bool isLeaf() const { return hull != nullptr; }
};

class CCollisionGeometry {
public:
    CCollisionGeometry() = default;
    // A copy is a complete duplicate: its nodes point into its own vectors.
    CCollisionGeometry(const CCollisionGeometry& other);
    CCollisionGeometry& operator=(const CCollisionGeometry& other);
    // Moving keeps the nodes where they are; the source is left empty.
    CCollisionGeometry(CCollisionGeometry&& other) noexcept;
    CCollisionGeometry& operator=(CCollisionGeometry&& other) noexcept;

    // Replaces the contents with the hulls and tree of a collision data block. Every count and
    // length is checked against the block; a bad block throws std::out_of_range and leaves this
    // geometry empty.
    void read(std::span<const uint8_t> block);
    void clear();

    bool empty() const { return m_root == nullptr; }
    const CCollisionNode* root() const { return m_root; }
    const std::vector<CCollisionConvex>& hulls() const { return m_hulls; }
    const std::vector<CCollisionNode>& leaves() const { return m_leaves; }
    const std::vector<CCollisionNode>& innerNodes() const { return m_inner; }

private:
    std::vector<CCollisionConvex> m_hulls;
    std::vector<CCollisionNode> m_leaves;
    std::vector<CCollisionNode> m_inner;
    const CCollisionNode* m_root = nullptr;
};

} // namespace Tk3D
