/*
 * Walks a solid tree from node 0 to its leaves, for a point or for a segment. A plane value above
 * 0 leads to the front child, any other value, 0 included, to the back child. A segment is split
 * at each plane it straddles, and the first change of leaf value along it is the hit. The walks do
 * not check child indices; they rely on readSolidTree having done so.
 */
#include "engine/modelgroup/SolidTree.h"

#include <cmath>

namespace Tk3D {
namespace {

float planeValue(const CSolidNodeRecord& n, const CVector3f& p)
{
    return n.nx * p.x + n.ny * p.y + n.nz * p.z + n.d;
}

struct CTrace {
    const CSolidTree& tree;
    bool hit = false;
    CVector3f hitPoint;

    // Recursion depth is bounded by the tree depth, which reading the block limits.
    uint32_t trace(int32_t index, const CVector3f& p0, const CVector3f& p1)
    {
        for (;;) {
            const CSolidNodeRecord* n = &tree[size_t(index)];
            // A node with one child is passed through without testing its plane, so n ends up with
            // two children or none.
            while ((n->front == kNoChild) != (n->back == kNoChild))
                n = &tree[size_t(n->front != kNoChild ? n->front : n->back)];
            if (n->front == kNoChild)
                return n->leaf;
            const float s0 = planeValue(*n, p0);
            const float s1 = planeValue(*n, p1);
            // Bit 0 stands for p0 and bit 1 for p1: 3 is wholly in front, 0 wholly behind, and 1
            // or 2 straddles the plane.
            const int side = (s0 > 0 ? 1 : 0) | (s1 > 0 ? 2 : 0);
            if (side == 3) {
                index = n->front;
                continue;
            }
            if (side == 0) {
                index = n->back;
                continue;
            }
            // With s0 = 3 and s1 = -1 the crossing lies 3 / 4 of the way to p1. Nearly equal
            // values would make the division unstable, so p0 is used.
            const CVector3f mid = std::fabs(s0 - s1) > 1e-6f ? p0 + (p1 - p0) * (s0 / (s0 - s1)) : p0;
            // The half nearer p0 goes first, so the earliest change wins.
            const uint32_t r0 = trace(s0 > 0 ? n->front : n->back, p0, mid);
            if (hit)
                return r0;
            const uint32_t r1 = trace(s0 > 0 ? n->back : n->front, mid, p1);
            if (hit || r0 == r1)
                return r1;
            hit = true;
            hitPoint = r0 == 0 ? mid : p0;
            return r1;
        }
    }
};

} // namespace

uint32_t solidValueAt(const CSolidTree& tree, const CVector3f& p)
{
    if (tree.empty())
        return 0;
    const CSolidNodeRecord* n = &tree[0];
    // Unlike the trace, a node without a front child ends the walk, even if it has a back child.
    while (n->front != kNoChild) {
        const int32_t next = planeValue(*n, p) > 0 ? n->front : n->back;
        if (next == kNoChild)
            break; // a missing back child: this node's own value
        n = &tree[size_t(next)];
    }
    return n->leaf;
}

uint32_t intersectSolidSegment(const CSolidTree& tree, const CVector3f& p0, const CVector3f& p1, bool* hit,
                               CVector3f* hitPoint)
{
    if (hit)
        *hit = false;
    if (tree.empty() || (p1 - p0).length() < 1e-6f)
        return 0;
    CTrace t{tree, false, {}};
    const uint32_t r = t.trace(0, p0, p1);
    if (hit)
        *hit = t.hit;
    if (t.hit && hitPoint)
        *hitPoint = t.hitPoint;
    return r;
}

} // namespace Tk3D
