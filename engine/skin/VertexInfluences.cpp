/*
 * Turns the block's lists of vertices per bone into bones per vertex by a counting sort: count,
 * sum into offsets, place the entries, then squeeze out repeats while rewriting the offsets.
 */
#include "engine/skin/VertexInfluences.h"

namespace Tk3D {

CVertexInfluences::CVertexInfluences(const CSkinMeshBlock& block) : m_start(size_t(block.vertexCount) + 1, 0)
{
    // Counts go one slot up so that the running sum leaves starts: counts 2, 0, 3 become offsets
    // 0, 2, 2, 5.
    for (const CSkinBoneRecord& bone : block.bones)
        for (uint32_t k = 0; k < bone.influenceCount; ++k)
            ++m_start[bone.vertex(k) + 1];
    for (uint32_t v = 0; v < block.vertexCount; ++v)
        m_start[v + 1] += m_start[v];
    std::vector<CSkinInfo::CBoneWeight> all(m_start.back());
    std::vector<uint32_t> fill(m_start.begin(), m_start.end() - 1);
    for (uint32_t b = 0; b < block.boneCount(); ++b) {
        const CSkinBoneRecord& bone = block.bones[b];
        for (uint32_t k = 0; k < bone.influenceCount; ++k)
            all[fill[bone.vertex(k)]++] = {b, bone.weight(k)};
    }
    // Bones came in ascending order; a repeated bone of one vertex keeps its last weight.
    m_weights.reserve(all.size());
    uint32_t begin = 0;
    for (uint32_t v = 0; v < block.vertexCount; ++v) {
        // begin and end hold the old offsets, because m_start is overwritten as the loop goes.
        const uint32_t end = m_start[v + 1];
        m_start[v] = uint32_t(m_weights.size());
        for (uint32_t i = begin; i < end; ++i) {
            // Without the size test, a vertex could merge into the last entry of the vertex before
            // it.
            if (uint32_t(m_weights.size()) > m_start[v] && m_weights.back().bone == all[i].bone)
                m_weights.back().weight = all[i].weight;
            else
                m_weights.push_back(all[i]);
        }
        begin = end;
    }
    m_start[block.vertexCount] = uint32_t(m_weights.size());
}

} // namespace Tk3D
