// The bones that move each vertex of a skinned-mesh block, with their weights, vertex by vertex.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/skin/SkinMeshFormat.h"
#include "platform/d3dx_skin/SkinInfo.h"

namespace Tk3D {

class CVertexInfluences {
public:
    // Bones in block order; when a bone lists a vertex twice, the later weight replaces the earlier.
    explicit CVertexInfluences(const CSkinMeshBlock& block);

    uint32_t vertexCount() const { return uint32_t(m_start.size() - 1); }
    // The influences on one vertex (below vertexCount()), bones ascending.
    std::span<const CSkinInfo::CBoneWeight> of(uint32_t vertex) const
    {
        return {m_weights.data() + m_start[vertex], m_weights.data() + m_start[vertex + 1]};
    }

private:
    std::vector<uint32_t> m_start; // vertexCount + 1 offsets into m_weights
    std::vector<CSkinInfo::CBoneWeight> m_weights;
};

} // namespace Tk3D
