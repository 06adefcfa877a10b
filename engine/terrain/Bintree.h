// The triangle bintree of one frame: nodes from a fixed pool, the eight roots over the 2 x 2 root
// cells around the camera, the pre-split by view angle and the forced split that keeps adjacent
// leaves crack-free. A triangle (h0, h1, a) has hypotenuse h0-h1 and apex a; its left child is
// (a, h0, m), its right child (h1, a, m), m the split point. Level L has legs of 2^(L/2) units.
//
// Contracts:
// - Neighbour links stay reciprocal, and neighbouring leaves differ by at most one level.
// - A split for which the pool has no nodes is not made: the triangle stays a leaf.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/Math.h"

namespace Tk3D::Terrain {

constexpr uint32_t kNodeSplit = 1u << 0;
constexpr uint32_t kNodeSplitKnown = 1u << 2;
constexpr size_t kBintreePoolSize = 0x20000;
constexpr int kMinRootExponent = 8;
constexpr int kMinPreSplitLevel = 24; // triangles at this level or below are never pre-split

struct CBintreeNode {
    CBintreeNode* leftChild = nullptr;
    CBintreeNode* rightChild = nullptr;
    CBintreeNode* base = nullptr;
    CBintreeNode* left = nullptr;
    CBintreeNode* right = nullptr;
    uint32_t flags = 0;
    CVector3f split;

    bool isSplit() const { return (flags & kNodeSplit) != 0; }
};

class CBintreePool {
public:
    explicit CBintreePool(size_t capacity = kBintreePoolSize) : m_nodes(capacity) {}
    void reset() { m_used = 0; }
    // A node with its flags cleared, or null when the pool is used up.
    CBintreeNode* take();
    size_t used() const { return m_used; }
    size_t available() const { return m_nodes.size() - m_used; }

private:
    std::vector<CBintreeNode> m_nodes;
    size_t m_used = 0;
};

// Splits `node` (and first its base neighbour when that is coarser); false when the pool ran out.
bool forceSplit(CBintreePool& pool, CBintreeNode* node);

// The new vertex on the hypotenuse: above level 16 the ground height under the midpoint, else the
// plain midpoint.
CVector3f splitPoint(int level, const CVector3f& h0, const CVector3f& h1);

// The cells of the root grid: cell = 2^e, e = ceil(log2(far plane)) but at least 8; (cx, cz) the
// cell to the lower left of the camera.
struct CRootCell {
    int e = kMinRootExponent;
    float cell = 256.0f;
    int cx = 0, cz = 0;
};
CRootCell rootCellFor(const CVector3f& camera, float farPlane);

// The roots of one frame.
struct CRootGrid {
    std::array<CVector3f, 9> vertex;             // V(i, j) at index j * 3 + i
    std::array<CBintreeNode*, 8> roots{};        // all taken from a freshly reset pool
    std::array<std::array<int, 3>, 8> corners{}; // (h0, h1, a) as vertex indices
    int level = 16;
};
// Resets the pool, takes the eight roots, links them and computes the grid vertices.
void buildRoots(CBintreePool& pool, const CRootCell& cell, CRootGrid& grid);

// Splits while the triangle's corners are seen from the camera under an average cosine below 0.4,
// down to level 25.
void preSplit(CBintreePool& pool, CBintreeNode* node, int level, const CVector3f& h0, const CVector3f& h1,
              const CVector3f& a, const CVector3f& d0, const CVector3f& d1, const CVector3f& d2,
              const CVector3f& camera);
// All roots of the grid, in order.
void preSplitRoots(CBintreePool& pool, CRootGrid& grid, const CVector3f& camera);

} // namespace Tk3D::Terrain
