// CSkinInfo: which bones move which vertices of one mesh, and by how much. It is what the
// platform's skin information object holds (bone influences over the vertices of a vertex format,
// a minimum influence), kept here in portable form so that conversion to blended meshes and
// processor skinning can be tested and measured on any machine.
//
//   CSkinInfo info(vertexCount, fvf, boneCount);
//   info.setMinBoneInfluence(0.02f);
//   info.setBoneInfluence(bone, {{vertex, weight}, ...});
//   info.remap(newToOld);            // after the mesh's vertices were reordered
//
// Contracts:
// - Bones and vertices are numbered from 0; every vertex named is below vertexCount() and every
//   bone below boneCount(), or the call throws std::out_of_range and changes nothing.
// - Influences are kept as given (no renormalising). The minimum influence only filters what the
//   blended-mesh conversions see (influencesOf with the minimum applied).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace Tk3D {

class CSkinInfo {
public:
    struct CInfluence {
        uint32_t vertex;
        float weight;
        bool operator==(const CInfluence&) const = default;
    };
    struct CBoneWeight {
        uint32_t bone;
        float weight;
        bool operator==(const CBoneWeight&) const = default;
    };

    CSkinInfo(uint32_t vertexCount, uint32_t fvf, uint32_t boneCount);

    uint32_t vertexCount() const { return m_vertexCount; }
    uint32_t fvf() const { return m_fvf; }
    uint32_t boneCount() const { return uint32_t(m_bones.size()); }

    void setMinBoneInfluence(float weight) { m_minInfluence = weight; }
    float minBoneInfluence() const { return m_minInfluence; }

    // Replaces the influences of `bone`. A vertex named twice keeps both entries.
    void setBoneInfluence(uint32_t bone, std::span<const CInfluence> influences);
    std::span<const CInfluence> boneInfluence(uint32_t bone) const;

    // The vertices were renumbered: new vertex i is old vertex newToOld[i] (an entry that names no
    // old vertex, as 0xFFFFFFFF, gives a vertex without influences). Old vertices that no entry
    // names lose their influences; one named twice lends them to both new vertices. The vertex
    // count becomes newToOld.size().
    void remap(std::span<const uint32_t> newToOld);

    // The influences on one vertex, bones ascending: all of them, or only those of at least the
    // minimum influence.
    std::span<const CBoneWeight> influencesOf(uint32_t vertex) const;
    std::vector<CBoneWeight> strongInfluencesOf(uint32_t vertex) const;

    // All influences, vertex by vertex: those of vertex v are weights[start[v]] up to
    // weights[start[v + 1]]. Valid until the next change.
    struct CVertexTable {
        std::span<const uint32_t> start; // vertexCount() + 1 entries
        std::span<const CBoneWeight> weights;
    };
    CVertexTable vertexTable() const;

private:
    // The vertex-major view, built on first use after a change.
    void buildVertexTable() const;

    uint32_t m_vertexCount;
    uint32_t m_fvf;
    float m_minInfluence = 0.0f;
    std::vector<std::vector<CInfluence>> m_bones;
    mutable bool m_tableValid = false;
    mutable std::vector<uint32_t> m_vertexStart; // vertexCount + 1 offsets into m_vertexWeights
    mutable std::vector<CBoneWeight> m_vertexWeights;
};

} // namespace Tk3D
