/*
 * Turns a polygon mesh into convex pieces under a binary tree of bounding boxes, and writes the
 * result as a block of bytes. The mesh is prepared, refined and split into convexes; each convex
 * gets a leaf with its box, and buildBBoxTree then joins the leaves pairwise under inner nodes.
 * The nodes point into the vectors of CCollisionBuild, so those must not be resized once the
 * pointers are set. writeCollisionBlock runs last and replaces the pointers with indices.
 */
#include "engine/collision/CollisionBuilder.h"

#include <algorithm>
#include <cfloat>
#include <stdexcept>

#include "engine/collision/ConvexBuilder.h"
#include "engine/collision/PolygonList.h"
#include "engine/collision/WERefiner.h"

namespace Tk3D {

namespace {

float axisOf(const CVector3f& v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

void growBox(CCollisionNode& node, const CVector3f& p)
{
    node.boxMin = {std::min(node.boxMin.x, p.x), std::min(node.boxMin.y, p.y), std::min(node.boxMin.z, p.z)};
    node.boxMax = {std::max(node.boxMax.x, p.x), std::max(node.boxMax.y, p.y), std::max(node.boxMax.z, p.z)};
}

// Inverted on purpose: the first point passed to growBox is below the minimum and above the
// maximum, so it sets both corners.
void emptyBox(CCollisionNode& node)
{
    node.boxMin = {FLT_MAX, FLT_MAX, FLT_MAX};
    node.boxMax = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
}

void writeVector(CByteWriter& out, const CVector3f& v)
{
    out.f32(v.x).f32(v.y).f32(v.z);
}

} // namespace

// Returns false, with `out` emptied, when there are no polygons; throws std::invalid_argument when
// there were some but preparation left none.
bool buildCollisionArrays(const std::vector<CVector3f>& vertices, const std::vector<int32_t>& polygons,
                          const std::vector<uint32_t>& flags, CCollisionBuild& out)
{
    out.convexes.clear();
    out.leaves.clear();
    out.inner.clear();
    out.innerUsed = 0;
    out.root = nullptr;
    if (polygons.empty())
        return false;

    // The steps below work on copies, because the caller's mesh is const.
    std::vector<CVector3f> points = vertices;
    std::vector<int32_t> loops = polygons;
    std::vector<uint32_t> faceFlags = flags;
    prepareCollisionMesh(points, loops, faceFlags);
    if (faceFlags.empty())
        throw std::invalid_argument("no polygon of the mesh bounds an area");
    WERefiner::refine(points, loops);
    separateConflictingPolygons(points, loops);
    const ConvexBuilder builder(points, loops, faceFlags);

    const std::vector<JPtr<ConvexBuilder::JConvMesh>>& pieces = builder.getPieces();
    const std::size_t count = pieces.size();
    // Both vectors get their final size before the loop, since each leaf keeps the address of its
    // convex.
    out.convexes.resize(count);
    out.leaves.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const ConvexBuilder::JConvMesh& piece = *pieces[i];
        CCollisionConvex& convex = out.convexes[i];
        CCollisionNode& leaf = out.leaves[i];
        leaf.hull = &convex;
        emptyBox(leaf);
        convex.vertices.resize(piece.vertexCount());
        CVector3f sum;
        std::size_t j = 0;
        for (const ConvexBuilder::Vertex* v = piece.vertices(); v; v = v->next, ++j) {
            // A piece's vertex holds an index into the builder's vertex list, not the coordinates.
            const CVector3f& p = builder.getVertices()[std::size_t(v->attr)];
            convex.vertices[j] = p;
            sum += p;
            growBox(leaf, p);
        }
        convex.centre = sum * (1.0f / float(convex.vertices.size()));
        // The mask of the whole convex comes from its first face.
        convex.mask = piece.faces()->attr.flags;
    }
    if (count < 2) {
        out.root = &out.leaves[0];
    } else {
        // A binary tree over n leaves has n - 1 inner nodes, for example 4 over 5 leaves. All are
        // allocated here, so pointers to them hold while the tree is built.
        out.inner.resize(count - 1);
        out.root = buildBBoxTree(out, count, 0);
    }
    return true;
}

// Builds the tree over `count` leaves from `firstLeaf` on and returns its top node. The leaves are
// reordered in place, so pointers or indices to them taken earlier may then mean another leaf.
CCollisionNode* buildBBoxTree(CCollisionBuild& data, std::size_t count, std::size_t firstLeaf)
{
    // The range is tested by subtraction, as firstLeaf + count could wrap around.
    if (count < 2 || firstLeaf > data.leaves.size() || count > data.leaves.size() - firstLeaf)
        throw std::logic_error("a box tree needs two or more leaves");
    // Ranges still to build, each with the child slot its node goes into; the top of the stack is
    // built next, left before right, so the nodes are taken in pre-order.
    struct CRange {
        std::size_t first, count;
        const CCollisionNode** slot;
    };
    CCollisionNode* top = nullptr;
    std::vector<CRange> pending{{firstLeaf, count, nullptr}};
    while (!pending.empty()) {
        const CRange range = pending.back();
        pending.pop_back();
        if (data.innerUsed >= data.inner.size())
            throw std::logic_error("the box tree's node storage is used up");
        CCollisionNode& node = data.inner[data.innerUsed++];
        node = CCollisionNode();
        emptyBox(node);
        CCollisionNode* leaves = data.leaves.data() + range.first;
        // The box that encloses both corners of every leaf box encloses the leaves themselves.
        for (std::size_t i = 0; i < range.count; ++i) {
            growBox(node, leaves[i].boxMin);
            growBox(node, leaves[i].boxMax);
        }
        const CVector3f centre = (node.boxMin + node.boxMax) * 0.5f;
        int axis = node.boxMax.x > node.boxMax.y ? 0 : 1;
        if (node.boxMax.z > axisOf(node.boxMax, axis))
            axis = 2;
        const float split = axisOf(centre, axis);
        std::size_t i = 0, k = range.count;
        // Leaves before `i` have their box centre below the split, those from `k` on do not. A
        // leaf swapped in from the back is still untested, so `i` stays put after a swap.
        while (i < k) {
            if ((axisOf(leaves[i].boxMin, axis) + axisOf(leaves[i].boxMax, axis)) / 2 < split) {
                ++i;
            } else {
                --k;
                std::swap(leaves[i], leaves[k]);
            }
        }
        // If all leaves fall on one side, the range is halved by count, 5 into 2 and 3. Both parts
        // are then non-empty, so ranges keep shrinking and the loop ends.
        if (k == 0 || k == range.count)
            k = range.count / 2;

        if (range.slot)
            *range.slot = &node;
        else
            top = &node;
        // Final for a side with a single leaf; for a larger side the slot is overwritten when that
        // range's own node is built.
        node.first = &leaves[0];
        node.second = &leaves[k];
        if (range.count - k > 1)
            pending.push_back({range.first + k, range.count - k, &node.second});
        if (k > 1)
            pending.push_back({range.first, k, &node.first});
    }
    return top;
}

void writeCollisionBlock(const CCollisionBuild& data, CByteWriter& out)
{
    const std::size_t leafCount = data.leaves.size();
    // Leaves and inner nodes share one numbering, leaves first: with 3 leaves, the first inner
    // node is 3.
    auto nodeIndex = [&](const CCollisionNode* node) {
        if (node >= data.leaves.data() && node < data.leaves.data() + leafCount)
            return uint32_t(node - data.leaves.data());
        return uint32_t(leafCount + std::size_t(node - data.inner.data()));
    };
    out.u32(1);
    out.u32(uint32_t(data.convexes.size()));
    for (const CCollisionConvex& convex : data.convexes) {
        out.u32(convex.mask).u32(uint32_t(convex.vertices.size()));
        for (const CVector3f& v : convex.vertices)
            writeVector(out, v);
        writeVector(out, convex.centre);
    }
    out.u32(uint32_t(leafCount));
    for (const CCollisionNode& leaf : data.leaves) {
        writeVector(out, leaf.boxMin);
        writeVector(out, leaf.boxMax);
        // Stored explicitly, because building the tree may have moved leaves, so leaf i need not
        // belong to convex i.
        out.u32(uint32_t(leaf.hull - data.convexes.data()));
    }
    out.u32(uint32_t(data.innerUsed));
    for (std::size_t i = 0; i < data.innerUsed; ++i) {
        const CCollisionNode& node = data.inner[i];
        writeVector(out, node.boxMin);
        writeVector(out, node.boxMax);
        out.u32(nodeIndex(node.first)).u32(nodeIndex(node.second));
    }
    // A single convex has its only leaf as root, index 0; a missing root is also written as 0.
    out.u32(data.root ? nodeIndex(data.root) : 0);
}

// Runs the build and the writing in one go; a mesh without polygons gives an empty vector, not a
// block with zero counts.
std::vector<uint8_t> buildCollisionBlock(const std::vector<CVector3f>& vertices, const std::vector<int32_t>& polygons,
                                         const std::vector<uint32_t>& flags)
{
    CCollisionBuild data;
    if (!buildCollisionArrays(vertices, polygons, flags, data))
        return {};
    CByteWriter out;
    writeCollisionBlock(data, out);
    return out.take();
}

} // namespace Tk3D
