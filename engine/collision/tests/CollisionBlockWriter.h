// Builds collision data blocks for the tests: hull records, leaf records, inner records and the
// root number, written in block order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/bytes/ByteWriter.h"
#include "engine/core/Math.h"

namespace Tk3D::Testing {

struct BlockHull {
    uint32_t mask = 1;
    std::vector<CVector3f> vertices;
};

struct BlockLeaf {
    CVector3f boxMin, boxMax;
    uint32_t hull = 0;
};

struct BlockInner {
    CVector3f boxMin, boxMax;
    uint32_t first = 0, second = 0;
};

struct BlockLayout {
    uint32_t format = 1;
    std::vector<BlockHull> hulls;
    std::vector<BlockLeaf> leaves;
    std::vector<BlockInner> inner;
    uint32_t root = 0;
};

class BlockWriter : public CByteWriter {
public:
    void vec(const CVector3f& v) { f32(v.x).f32(v.y).f32(v.z); }
};

inline std::vector<uint8_t> writeBlock(const BlockLayout& layout)
{
    BlockWriter w;
    w.u32(layout.format);
    w.u32(static_cast<uint32_t>(layout.hulls.size()));
    for (const BlockHull& h : layout.hulls) {
        w.u32(h.mask);
        w.u32(static_cast<uint32_t>(h.vertices.size()));
        CVector3f sum;
        for (const CVector3f& v : h.vertices) {
            w.vec(v);
            sum += v;
        }
        w.vec(h.vertices.empty() ? sum : sum / float(h.vertices.size()));
    }
    w.u32(static_cast<uint32_t>(layout.leaves.size()));
    for (const BlockLeaf& l : layout.leaves) {
        w.vec(l.boxMin);
        w.vec(l.boxMax);
        w.u32(l.hull);
    }
    w.u32(static_cast<uint32_t>(layout.inner.size()));
    for (const BlockInner& n : layout.inner) {
        w.vec(n.boxMin);
        w.vec(n.boxMax);
        w.u32(n.first);
        w.u32(n.second);
    }
    w.u32(layout.root);
    return w.take();
}

// The eight corners of the axis-aligned box from `lo` to `hi`.
inline std::vector<CVector3f> boxCorners(const CVector3f& lo, const CVector3f& hi)
{
    std::vector<CVector3f> out;
    for (int k = 0; k < 8; ++k)
        out.push_back({(k & 1) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 4) ? hi.z : lo.z});
    return out;
}

// One hull per box, one leaf per hull; with two or more boxes a chain of inner nodes, root first.
inline BlockLayout boxesBlock(const std::vector<std::pair<CVector3f, CVector3f>>& boxes,
                              const std::vector<uint32_t>& masks)
{
    BlockLayout layout;
    CVector3f lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        layout.hulls.push_back({masks[i], boxCorners(boxes[i].first, boxes[i].second)});
        layout.leaves.push_back({boxes[i].first, boxes[i].second, uint32_t(i)});
        lo = {std::min(lo.x, boxes[i].first.x), std::min(lo.y, boxes[i].first.y), std::min(lo.z, boxes[i].first.z)};
        hi = {std::max(hi.x, boxes[i].second.x), std::max(hi.y, boxes[i].second.y), std::max(hi.z, boxes[i].second.z)};
    }
    const uint32_t leafCount = uint32_t(boxes.size());
    if (leafCount >= 2) {
        // inner k joins leaf k with the next inner node (or the last leaf); every box is inside the
        // overall box, which is good enough for the tree walk.
        for (uint32_t k = 0; k + 1 < leafCount; ++k) {
            const uint32_t rest = (k + 2 < leafCount) ? leafCount + k + 1 : k + 1;
            layout.inner.push_back({lo, hi, k, rest});
        }
        layout.root = leafCount;
    }
    return layout;
}

} // namespace Tk3D::Testing
