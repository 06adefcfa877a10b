/*
 * Parses a collision data block into three flat vectors (hulls, leaves, inner nodes) linked by raw
 * pointers, and keeps those links right when a geometry is copied or moved. Reading fills a local
 * geometry in the order hulls, leaves, inner nodes, root, and moves it into place only after the
 * tree check. Each vector gets its full size before a pointer into it is taken; growing one later
 * would leave the links dangling.
 */
#include "engine/collision/CollisionGeometry.h"

#include <stdexcept>
#include <utility>

#include "engine/bytes/ByteReader.h"

namespace Tk3D {

namespace {

const char* const kBadIndex = "invalid vector<T> subscript";
const char* const kTruncated = "truncated collision data block";
const char* const kNotATree = "collision node tree has a cycle or a shared node";

// Two box corners of 12 bytes each plus a 4-byte hull index make 28; an inner record ends in two
// child numbers instead, hence 32.
constexpr std::size_t kLeafRecordSize = 28;
constexpr std::size_t kInnerRecordSize = 32;
// mask, vertex count, at least one vertex, centre
constexpr std::size_t kSmallestHullRecord = 4 + 4 + 12 + 12;

// Every failure of the block reader reads as a truncated block.
[[noreturn]] void throwTruncated(void*, const CByteFailure&)
{
    throw std::out_of_range(kTruncated);
}

// One statement per component fixes the read order x, y, z, which function arguments would not
// guarantee.
CVector3f readVector3(CByteReader& in)
{
    CVector3f v;
    v.x = in.f32();
    v.y = in.f32();
    v.z = in.f32();
    return v;
}

// Fails unless every node reachable from the root is reached exactly once, so a walk of the tree
// always ends and visits each node at most once.
void checkTree(const CCollisionNode* root, const std::vector<CCollisionNode>& inner)
{
    std::vector<bool> seen(inner.size(), false);
    std::vector<const CCollisionNode*> pending{root};
    while (!pending.empty()) {
        const CCollisionNode* node = pending.back();
        pending.pop_back();
        if (node->isLeaf())
            continue; // a leaf shared by two parents is harmless: it ends the walk
        const std::size_t index = static_cast<std::size_t>(node - inner.data());
        if (seen[index])
            throw std::out_of_range(kNotATree);
        seen[index] = true;
        pending.push_back(node->first);
        pending.push_back(node->second);
    }
}

} // namespace

CCollisionGeometry::CCollisionGeometry(const CCollisionGeometry& other)
    : m_hulls(other.m_hulls), m_leaves(other.m_leaves), m_inner(other.m_inner)
{
    // Re-aim every pointer from the source's vectors into ours, by position.
    auto remapNode = [&](const CCollisionNode* node) -> const CCollisionNode* {
        // The copied nodes still hold the source's addresses, so offsets are taken against the
        // source's vectors: a pointer to its leaf 3 becomes our leaf 3. An empty geometry has a
        // null root, which stays null.
        if (!node)
            return nullptr;
        if (node->isLeaf())
            return m_leaves.data() + (node - other.m_leaves.data());
        return m_inner.data() + (node - other.m_inner.data());
    };
    for (CCollisionNode& leaf : m_leaves)
        leaf.hull = m_hulls.data() + (leaf.hull - other.m_hulls.data());
    for (CCollisionNode& node : m_inner) {
        node.first = remapNode(node.first);
        node.second = remapNode(node.second);
    }
    m_root = remapNode(other.m_root);
}

CCollisionGeometry& CCollisionGeometry::operator=(const CCollisionGeometry& other)
{
    // The temporary does the copying before the move replaces our contents, so a failed allocation
    // leaves them as they were.
    if (this != &other)
        *this = CCollisionGeometry(other);
    return *this;
}

CCollisionGeometry::CCollisionGeometry(CCollisionGeometry&& other) noexcept
    : m_hulls(std::move(other.m_hulls)), m_leaves(std::move(other.m_leaves)), m_inner(std::move(other.m_inner)),
      m_root(std::exchange(other.m_root, nullptr))
{
    other.clear();
}

CCollisionGeometry& CCollisionGeometry::operator=(CCollisionGeometry&& other) noexcept
{
    if (this != &other) {
        m_hulls = std::move(other.m_hulls);
        m_leaves = std::move(other.m_leaves);
        m_inner = std::move(other.m_inner);
        m_root = std::exchange(other.m_root, nullptr);
        other.clear();
    }
    return *this;
}

void CCollisionGeometry::clear()
{
    m_hulls.clear();
    m_leaves.clear();
    m_inner.clear();
    m_root = nullptr;
}

void CCollisionGeometry::read(std::span<const uint8_t> block)
{
    clear();
    CCollisionGeometry built;
    CByteReader in(block);
    in.onFail(&throwTruncated);

    in.u32(); // format word: not interpreted

    const uint32_t hullCount = in.u32();
    // Checked before the resize, so a count that the remaining bytes cannot hold is refused before
    // memory is set aside for it.
    in.checkCount(hullCount, kSmallestHullRecord);
    built.m_hulls.resize(hullCount);
    for (CCollisionConvex& hull : built.m_hulls) {
        hull.mask = in.u32();
        const uint32_t vertexCount = in.u32();
        if (vertexCount == 0)
            throw std::out_of_range(kBadIndex);
        in.checkCount(vertexCount, 12);
        hull.vertices.resize(vertexCount);
        for (CVector3f& v : hull.vertices)
            v = readVector3(in);
        hull.centre = readVector3(in);
    }

    const uint32_t leafCount = in.u32();
    in.checkCount(leafCount, kLeafRecordSize);
    built.m_leaves.resize(leafCount);
    for (CCollisionNode& leaf : built.m_leaves) {
        leaf.boxMin = readVector3(in);
        leaf.boxMax = readVector3(in);
        const uint32_t hull = in.u32();
        if (hull >= hullCount)
            throw std::out_of_range(kBadIndex);
        leaf.hull = &built.m_hulls[hull];
    }

    const uint32_t innerCount = in.u32();
    in.checkCount(innerCount, kInnerRecordSize);
    built.m_inner.resize(innerCount);
    // Summed in 64 bits because two 32-bit counts could wrap. Numbers run through the leaves
    // first: with 3 leaves, number 2 is the last leaf and 4 is inner node 1.
    const uint64_t nodeCount = uint64_t(leafCount) + innerCount;
    auto node = [&](uint32_t number) -> const CCollisionNode* {
        if (number >= nodeCount)
            throw std::out_of_range(kBadIndex);
        return number < leafCount ? &built.m_leaves[number] : &built.m_inner[number - leafCount];
    };
    for (CCollisionNode& inner : built.m_inner) {
        inner.boxMin = readVector3(in);
        inner.boxMax = readVector3(in);
        // A child may be named before its own record is read, as the vector already has its final
        // size. That also lets a block describe a cycle, which the tree check catches.
        const uint32_t first = in.u32();
        const uint32_t second = in.u32();
        inner.first = node(first);
        inner.second = node(second);
    }

    // With no leaves and no inner nodes every root number is out of range, so a block that reads
    // successfully has a root.
    built.m_root = node(in.u32());
    checkTree(built.m_root, built.m_inner);

    *this = std::move(built);
}

} // namespace Tk3D
