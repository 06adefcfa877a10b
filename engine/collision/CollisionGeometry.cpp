#include "engine/collision/CollisionGeometry.h"

#include <cstring>
#include <stdexcept>
#include <utility>

namespace Tk3D {

namespace {

const char* const kBadIndex = "invalid vector<T> subscript";
const char* const kTruncated = "truncated collision data block";
const char* const kNotATree = "collision node tree has a cycle or a shared node";

constexpr std::size_t kLeafRecordSize = 28;
constexpr std::size_t kInnerRecordSize = 32;
// mask, vertex count, at least one vertex, centre
constexpr std::size_t kSmallestHullRecord = 4 + 4 + 12 + 12;

// Sequential little-endian reader over the block; every read is checked against the bytes left.
class CBlockCursor {
public:
    explicit CBlockCursor(std::span<const uint8_t> bytes) : m_bytes(bytes) {}

    std::size_t remaining() const { return m_bytes.size() - m_at; }

    // Throws unless `count` records of `size` bytes each still fit.
    void require(uint64_t count, std::size_t size) const
    {
        if (count > remaining() / size)
            throw std::out_of_range(kTruncated);
    }

    uint32_t u32()
    {
        require(1, 4);
        uint32_t v;
        std::memcpy(&v, m_bytes.data() + m_at, 4);
        m_at += 4;
        return v;
    }

    float f32()
    {
        require(1, 4);
        float v;
        std::memcpy(&v, m_bytes.data() + m_at, 4);
        m_at += 4;
        return v;
    }

    CVector3f vector3()
    {
        CVector3f v;
        v.x = f32();
        v.y = f32();
        v.z = f32();
        return v;
    }

    void vectors(CVector3f* out, std::size_t count)
    {
        require(count, sizeof(CVector3f));
        std::memcpy(static_cast<void*>(out), m_bytes.data() + m_at, count * sizeof(CVector3f));
        m_at += count * sizeof(CVector3f);
    }

private:
    std::span<const uint8_t> m_bytes;
    std::size_t m_at = 0;
};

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
    CBlockCursor in(block);

    in.u32(); // format word: not interpreted

    const uint32_t hullCount = in.u32();
    in.require(hullCount, kSmallestHullRecord);
    built.m_hulls.resize(hullCount);
    for (CCollisionConvex& hull : built.m_hulls) {
        hull.mask = in.u32();
        const uint32_t vertexCount = in.u32();
        if (vertexCount == 0)
            throw std::out_of_range(kBadIndex);
        in.require(vertexCount, sizeof(CVector3f));
        hull.vertices.resize(vertexCount);
        in.vectors(hull.vertices.data(), vertexCount);
        hull.centre = in.vector3();
    }

    const uint32_t leafCount = in.u32();
    in.require(leafCount, kLeafRecordSize);
    built.m_leaves.resize(leafCount);
    for (CCollisionNode& leaf : built.m_leaves) {
        leaf.boxMin = in.vector3();
        leaf.boxMax = in.vector3();
        const uint32_t hull = in.u32();
        if (hull >= hullCount)
            throw std::out_of_range(kBadIndex);
        leaf.hull = &built.m_hulls[hull];
    }

    const uint32_t innerCount = in.u32();
    in.require(innerCount, kInnerRecordSize);
    built.m_inner.resize(innerCount);
    const uint64_t nodeCount = uint64_t(leafCount) + innerCount;
    auto node = [&](uint32_t number) -> const CCollisionNode* {
        if (number >= nodeCount)
            throw std::out_of_range(kBadIndex);
        return number < leafCount ? &built.m_leaves[number] : &built.m_inner[number - leafCount];
    };
    for (CCollisionNode& inner : built.m_inner) {
        inner.boxMin = in.vector3();
        inner.boxMax = in.vector3();
        const uint32_t first = in.u32();
        const uint32_t second = in.u32();
        inner.first = node(first);
        inner.second = node(second);
    }

    built.m_root = node(in.u32());
    checkTree(built.m_root, built.m_inner);

    *this = std::move(built);
}

} // namespace Tk3D
