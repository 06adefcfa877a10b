/*
 * Holds bone influences as one list per bone and derives a per-vertex view from them on demand.
 * The view is a flat weight array with start offsets; setBoneInfluence and remap mark it stale,
 * and the next query by vertex rebuilds it, even though that query is const. Spans handed out
 * point into this storage, so they should not be kept across a change.
 */
#include "platform/d3dx_skin/SkinInfo.h"

#include <stdexcept>
#include <string>

namespace Tk3D {

CSkinInfo::CSkinInfo(uint32_t vertexCount, uint32_t fvf, uint32_t boneCount)
    : m_vertexCount(vertexCount), m_fvf(fvf), m_bones(boneCount)
{
}

void CSkinInfo::setBoneInfluence(uint32_t bone, std::span<const CInfluence> influences)
{
    if (bone >= m_bones.size())
        throw std::out_of_range("bone " + std::to_string(bone) + " of " + std::to_string(m_bones.size()));
    // All vertices are checked before the assignment, so a throw leaves the bone's former list in
    // place.
    for (const CInfluence& i : influences)
        if (i.vertex >= m_vertexCount)
            throw std::out_of_range("vertex " + std::to_string(i.vertex) + " of " + std::to_string(m_vertexCount));
    m_bones[bone].assign(influences.begin(), influences.end());
    m_tableValid = false;
}

std::span<const CSkinInfo::CInfluence> CSkinInfo::boneInfluence(uint32_t bone) const
{
    if (bone >= m_bones.size())
        throw std::out_of_range("bone " + std::to_string(bone) + " of " + std::to_string(m_bones.size()));
    return m_bones[bone];
}

void CSkinInfo::remap(std::span<const uint32_t> newToOld)
{
    // Old vertex -> the new vertices made from it, as a list per old vertex.
    std::vector<uint32_t> firstNew(m_vertexCount, UINT32_MAX);
    std::vector<uint32_t> nextNew(newToOld.size(), UINT32_MAX);
    // Runs backwards because each entry is put at the head of its list, which leaves the lists
    // ascending. With newToOld {0,2,0}, old vertex 0 leads to 0 and then 2, and old vertex 1 to
    // nothing.
    for (size_t i = newToOld.size(); i-- > 0;) {
        const uint32_t old = newToOld[i];
        // A new vertex without a valid source gets no influences.
        if (old >= m_vertexCount)
            continue;
        nextNew[i] = firstNew[old];
        firstNew[old] = uint32_t(i);
    }
    for (std::vector<CInfluence>& list : m_bones) {
        std::vector<CInfluence> renumbered;
        renumbered.reserve(list.size());
        // Each copy of a vertex receives the influence; a vertex that was dropped loses it.
        for (const CInfluence& influence : list)
            for (uint32_t n = firstNew[influence.vertex]; n != UINT32_MAX; n = nextNew[n])
                renumbered.push_back({n, influence.weight});
        list = std::move(renumbered);
    }
    m_vertexCount = uint32_t(newToOld.size());
    m_tableValid = false;
}

void CSkinInfo::buildVertexTable() const
{
    // Counts are stored one place up, so the running sum turns them into starts: counts 2, 0, 1
    // give 0, 2, 2, 3. The extra entry closes the last range.
    m_vertexStart.assign(size_t(m_vertexCount) + 1, 0);
    for (const std::vector<CInfluence>& list : m_bones)
        for (const CInfluence& i : list)
            ++m_vertexStart[i.vertex + 1];
    for (size_t v = 0; v < m_vertexCount; ++v)
        m_vertexStart[v + 1] += m_vertexStart[v];
    m_vertexWeights.resize(m_vertexStart.back());
    // Separate write cursors, since the starts themselves must stay unchanged.
    std::vector<uint32_t> fill(m_vertexStart.begin(), m_vertexStart.end() - 1);
    // Bones in ascending order, so every vertex's entries come out sorted by bone.
    for (uint32_t bone = 0; bone < m_bones.size(); ++bone)
        for (const CInfluence& i : m_bones[bone])
            m_vertexWeights[fill[i.vertex]++] = {bone, i.weight};
    m_tableValid = true;
}

std::span<const CSkinInfo::CBoneWeight> CSkinInfo::influencesOf(uint32_t vertex) const
{
    if (vertex >= m_vertexCount)
        throw std::out_of_range("vertex " + std::to_string(vertex) + " of " + std::to_string(m_vertexCount));
    if (!m_tableValid)
        buildVertexTable();
    // Equal starts give an empty span for a vertex without influences.
    return {m_vertexWeights.data() + m_vertexStart[vertex], m_vertexWeights.data() + m_vertexStart[vertex + 1]};
}

CSkinInfo::CVertexTable CSkinInfo::vertexTable() const
{
    if (!m_tableValid)
        buildVertexTable();
    return {m_vertexStart, m_vertexWeights};
}

std::vector<CSkinInfo::CBoneWeight> CSkinInfo::strongInfluencesOf(uint32_t vertex) const
{
    std::vector<CBoneWeight> kept;
    // A weight equal to the minimum is kept, and the order by bone is preserved. The result is a
    // copy, independent of the table.
    for (const CBoneWeight& w : influencesOf(vertex))
        if (w.weight >= m_minInfluence)
            kept.push_back(w);
    return kept;
}

} // namespace Tk3D
