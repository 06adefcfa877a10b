/*
 * Builds the terrain's triangle tree for one frame. rootCellFor chooses the grid from camera and
 * far plane, buildRoots resets the pool and links the eight roots, and preSplitRoots then refines
 * them by view angle. Splits go through forceSplit, which splits a triangle together with the
 * neighbour across its hypotenuse, so no crack opens. Nodes belong to the pool and are reused
 * after its reset, so node pointers must not outlive the frame.
 */
#include "engine/terrain/Bintree.h"

#include <algorithm>
#include <cmath>

#include "engine/terrain/TerrainTables.h"

namespace Tk3D::Terrain {

CBintreeNode* CBintreePool::take()
{
    if (m_used >= m_nodes.size())
        return nullptr;
    CBintreeNode* node = &m_nodes[m_used++];
    // Only the flags are cleared. Links and split point may be left over from an earlier frame, so
    // whoever takes a node must set them before they are read.
    node->flags = 0;
    return node;
}

namespace {

// Redirects whichever link of the neighbour leads back to the split triangle; a null neighbour is
// the grid's border.
void replaceLink(CBintreeNode* neighbour, const CBintreeNode* from, CBintreeNode* to)
{
    if (!neighbour)
        return;
    if (neighbour->base == from)
        neighbour->base = to;
    else if (neighbour->left == from)
        neighbour->left = to;
    else if (neighbour->right == from)
        neighbour->right = to;
}

} // namespace

bool forceSplit(CBintreePool& pool, CBintreeNode* node)
{
    if (node->isSplit())
        return true;
    // A base that does not point back is coarser. Splitting it first makes one of its children the
    // new base of this node, through replaceLink; the recursion climbs as far as needed.
    if (node->base && node->base->base != node && !forceSplit(pool, node->base))
        return false;
    // The base now shares the hypotenuse; it is split together with this triangle, so both pairs of
    // children must be available before anything changes.
    CBintreeNode* base = node->base;
    const size_t needed = base && !base->isSplit() ? 4 : 2;
    if (pool.available() < needed)
        return false;
    CBintreeNode* lc = pool.take();
    CBintreeNode* rc = pool.take();
    // Marked before the base is split below, so that the nested call finds this node split, joins
    // the two pairs of children and does not come back here.
    node->flags |= kNodeSplit;
    node->leftChild = lc;
    node->rightChild = rc;
    lc->leftChild = lc->rightChild = rc->leftChild = rc->rightChild = nullptr;
    lc->base = node->left;
    lc->left = rc;
    rc->base = node->right;
    rc->right = lc;
    replaceLink(node->left, node, lc);
    replaceLink(node->right, node, rc);
    if (!base) {
        lc->right = nullptr;
        rc->left = nullptr;
    } else if (base->isSplit()) {
        // The two triangles run along the shared hypotenuse in opposite directions, so each left
        // child borders the other's right child.
        base->leftChild->right = rc;
        base->rightChild->left = lc;
        lc->right = base->rightChild;
        rc->left = base->leftChild;
    } else {
        // Cannot run out of nodes: the check for four above covered this pair too.
        forceSplit(pool, base);
    }
    return true;
}

CVector3f splitPoint(int level, const CVector3f& h0, const CVector3f& h1)
{
    if (level > 16) {
        const float x = (h0.x + h1.x) / 2, z = (h0.z + h1.z) / 2;
        return {x, heightAt(x, z), z};
    }
    return (h0 + h1) * 0.5f;
}

CRootCell rootCellFor(const CVector3f& camera, float farPlane)
{
    CRootCell r;
    // A far plane of 1000 gives e = 10 and cells of 1024 units; values up to 1 skip the logarithm.
    int e = farPlane > 1.0f ? int(std::ceil(std::log2(double(farPlane)))) : kMinRootExponent;
    // Keeps the grid's levels, keys and sample indices inside their integer ranges.
    r.e = std::clamp(e, kMinRootExponent, 30);
    r.cell = std::ldexp(1.0f, r.e);
    // A camera far outside any terrain still gets cell indices inside the integer range.
    auto cellIndex = [&](float units) { return int(std::clamp(std::floor(double(units) / r.cell - 0.5), -1e9, 1e9)); };
    // The half-cell shift keeps the camera at least half a cell from the border: with cells of
    // 1024, x = 300 gives -1 and the grid spans -1024 to 1024.
    r.cx = cellIndex(camera.x);
    r.cz = cellIndex(camera.z);
    return r;
}

void buildRoots(CBintreePool& pool, const CRootCell& cell, CRootGrid& grid)
{
    pool.reset();
    grid.level = 2 * cell.e;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            const float x = float(cell.cx + i) * cell.cell, z = float(cell.cz + j) * cell.cell;
            grid.vertex[size_t(j * 3 + i)] = {x, heightAt(x, z), z};
        }
    for (CBintreeNode*& root : grid.roots) {
        // Not checked for null, so the pool must hold at least eight nodes.
        root = pool.take();
        root->leftChild = root->rightChild = nullptr;
    }
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            // Each cell holds two roots that share its diagonal as hypotenuse, k and k + 1, each
            // the other's base.
            const int k = 2 * (2 * j + i);
            auto v = [](int vi, int vj) { return vj * 3 + vi; };
            grid.corners[size_t(k)] = {v(i, j + 1), v(i + 1, j), v(i, j)};
            grid.corners[size_t(k + 1)] = {v(i + 1, j), v(i, j + 1), v(i + 1, j + 1)};
        }
    // base, left, right per root; -1 for none.
    static constexpr int kLinks[8][3] = {{1, -1, -1}, {0, 2, 4},  {3, 1, -1}, {2, -1, 6},
                                         {5, -1, 1},  {4, 6, -1}, {7, 5, 3},  {6, -1, -1}};
    // The links must be mutual: root 1 names 2 as its left, and root 2 names 1.
    for (size_t k = 0; k < 8; ++k) {
        auto link = [&](int n) { return n < 0 ? nullptr : grid.roots[size_t(n)]; };
        grid.roots[k]->base = link(kLinks[k][0]);
        grid.roots[k]->left = link(kLinks[k][1]);
        grid.roots[k]->right = link(kLinks[k][2]);
    }
}

namespace {

CVector3f directionTo(const CVector3f& from, const CVector3f& camera)
{
    const CVector3f d = camera - from;
    const float len = d.length();
    // A vertex exactly at the camera has no direction; straight up avoids dividing by zero.
    return len > 0 ? d * (1.0f / len) : CVector3f(0, 1, 0);
}

} // namespace

void preSplit(CBintreePool& pool, CBintreeNode* node, int level, const CVector3f& h0, const CVector3f& h1,
              const CVector3f& a, const CVector3f& d0, const CVector3f& d1, const CVector3f& d2,
              const CVector3f& camera)
{
    // Seen from afar the three directions nearly agree and the average is close to 1, so splitting
    // stops; perpendicular directions average 0 and split.
    if ((d1.dot(d0) + d1.dot(d2) + d0.dot(d2)) * 0.3333f >= 0.4f || level <= kMinPreSplitLevel)
        return;
    if (!forceSplit(pool, node))
        return;
    const CVector3f m = splitPoint(level, h0, h1);
    node->split = m;
    // A node split only by force lacks this flag, and its split field must not be read.
    node->flags |= kNodeSplitKnown;
    const CVector3f dm = directionTo(m, camera);
    // Corners and directions are passed in the same order, (a, h0, m) with theirs; the two lists
    // must stay matched.
    preSplit(pool, node->leftChild, level - 1, a, h0, m, d2, d0, dm, camera);
    preSplit(pool, node->rightChild, level - 1, h1, a, m, d1, d2, dm, camera);
}

void preSplitRoots(CBintreePool& pool, CRootGrid& grid, const CVector3f& camera)
{
    for (size_t k = 0; k < 8; ++k) {
        const auto& c = grid.corners[k];
        const CVector3f &h0 = grid.vertex[size_t(c[0])], &h1 = grid.vertex[size_t(c[1])],
                        &a = grid.vertex[size_t(c[2])];
        preSplit(pool, grid.roots[k], grid.level, h0, h1, a, directionTo(h0, camera), directionTo(h1, camera),
                 directionTo(a, camera), camera);
    }
}

} // namespace Tk3D::Terrain
