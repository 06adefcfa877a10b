/*
 * Sorts the faces of a skinned mesh block into two groups by how many bones they need and
 * renumbers each group on its own. A first pass over the faces picks the group and hands the face
 * to that group's builder, which numbers its vertices and collects their influences. A second pass
 * writes indices and adjacency; it has to wait for the first, because a face's neighbour may come
 * later in the block and have no number yet.
 */
#include "engine/skin/FaceSplit.h"

#include <algorithm>
#include <cstring>

namespace Tk3D {
namespace {

// Zero is a real number here, so the mark for "not yet numbered" is the largest value.
constexpr uint32_t kUnnumbered = 0xFFFFFFFF;

// The distinct bones of the three corners, ascending; a bone shared by corners counts once.
std::vector<uint32_t> faceBones(const CVertexInfluences& influences, const uint32_t corners[3])
{
    std::vector<uint32_t> bones;
    for (int c = 0; c < 3; ++c)
        for (const CSkinInfo::CBoneWeight& w : influences.of(corners[c]))
            bones.push_back(w.bone);
    std::sort(bones.begin(), bones.end());
    bones.erase(std::unique(bones.begin(), bones.end()), bones.end());
    return bones;
}

// Numbers faces and vertices of one group as faces are handed to it.
class CGroupBuilder {
public:
    CGroupBuilder(CSkinFaceGroup& group, const CSkinMeshBlock& block, const CVertexInfluences& influences)
        : m_group(group), m_influences(influences), m_vertexNumber(block.vertexCount, kUnnumbered)
    {
        // One list per bone, also for bones that move nothing in this group. take() indexes it by
        // bone unchecked, so each influence's bone must be below boneCount().
        m_group.influences.resize(block.boneCount());
    }

    // Takes a face; returns its group face number.
    uint32_t take(uint32_t face, const uint32_t corners[3])
    {
        m_group.faces.push_back(face);
        for (int c = 0; c < 3; ++c) {
            const uint32_t v = corners[c];
            if (m_vertexNumber[v] != kUnnumbered)
                continue;
            // Read before the push below, so the number equals the vertex's index in
            // m_group.vertices. Influences are added only on this first meeting; otherwise a
            // vertex shared by faces would be listed repeatedly under its bones.
            const uint32_t number = m_group.vertexCount();
            m_vertexNumber[v] = number;
            m_group.vertices.push_back(v);
            for (const CSkinInfo::CBoneWeight& w : m_influences.of(v))
                m_group.influences[w.bone].push_back({number, w.weight});
        }
        return m_group.faceCount() - 1;
    }

    uint32_t vertexNumber(uint32_t v) const { return m_vertexNumber[v]; }

private:
    CSkinFaceGroup& m_group;
    const CVertexInfluences& m_influences;
    std::vector<uint32_t> m_vertexNumber;
};

void cornersOf(const CSkinMeshBlock& block, uint32_t face, uint32_t corners[3])
{
    for (int c = 0; c < 3; ++c)
        corners[c] = block.index(3 * size_t(face) + c);
}

} // namespace

std::vector<uint8_t> CSkinFaceGroup::vertexBytes(const CSkinMeshBlock& block) const
{
    std::vector<uint8_t> bytes(vertices.size() * block.vertexSize);
    for (size_t i = 0; i < vertices.size(); ++i)
        std::memcpy(bytes.data() + i * block.vertexSize, block.vertices + size_t(vertices[i]) * block.vertexSize,
                    block.vertexSize);
    return bytes;
}

// With corners on bones {1, 2}, {2, 3} and {3}, the result is 2 when indexed and 3 (bones 1, 2, 3)
// when not.
uint32_t faceNeed(const CVertexInfluences& influences, const uint32_t corners[3], bool indexed)
{
    if (!indexed)
        return uint32_t(faceBones(influences, corners).size());
    size_t most = 0;
    for (int c = 0; c < 3; ++c)
        most = std::max(most, influences.of(corners[c]).size());
    return uint32_t(most);
}

CFaceSplit splitFaces(const CSkinMeshBlock& block, const CVertexInfluences& influences, const CSkinLimits& limits)
{
    CFaceSplit split;
    // The builders write into split through references, so split must stay in place while they are
    // used.
    CGroupBuilder hardware(split.hardware, block, influences);
    CGroupBuilder software(split.software, block, influences);
    std::vector<uint32_t> compact(block.boneCount(), kUnnumbered);
    uint32_t compactCount = 0;
    // Per block face: its group (0 hardware, 1 software) and its number there.
    std::vector<uint8_t> groupOf(block.faceCount);
    std::vector<uint32_t> numberOf(block.faceCount);

    for (uint32_t f = 0; f < block.faceCount; ++f) {
        uint32_t corners[3];
        cornersOf(block, f, corners);
        const std::vector<uint32_t> bones = faceBones(influences, corners);
        const bool toSoftware = faceNeed(influences, corners, limits.indexed()) > limits.blendLimit ||
                                (limits.indexed() && bones.size() > limits.paletteSize);
        groupOf[f] = toSoftware ? 1 : 0;
        if (toSoftware) {
            // Software faces with bones {2, 5} and then {1, 5} number 2 as 0, 5 as 1 and 1 as 2.
            for (uint32_t bone : bones)
                if (compact[bone] == kUnnumbered)
                    compact[bone] = compactCount++;
            numberOf[f] = software.take(f, corners);
        } else {
            numberOf[f] = hardware.take(f, corners);
        }
    }

    // Indices, attribute ids and adjacency in each group's numbering; a neighbour in the other
    // group is no neighbour.
    for (uint8_t g = 0; g < 2; ++g) {
        CSkinFaceGroup& group = g ? split.software : split.hardware;
        const CGroupBuilder& builder = g ? software : hardware;
        group.indices.reserve(size_t(group.faceCount()) * 3);
        group.adjacency.reserve(size_t(group.faceCount()) * 3);
        group.attributeIds.reserve(group.faceCount());
        for (uint32_t f : group.faces) {
            for (int c = 0; c < 3; ++c) {
                group.indices.push_back(builder.vertexNumber(block.index(3 * size_t(f) + c)));
                const uint32_t neighbour = block.adjacent(3 * size_t(f) + c);
                // The sentinel test comes first, as kNoAdjacentFace is no index into groupOf. If
                // faces 0 and 2 are hardware and 1 is software, face 0's neighbour 2 becomes 1 and
                // its neighbour 1 becomes kNoAdjacentFace.
                const bool inGroup = neighbour != kNoAdjacentFace && groupOf[neighbour] == g;
                group.adjacency.push_back(inGroup ? numberOf[neighbour] : kNoAdjacentFace);
            }
            group.attributeIds.push_back(block.attributeId(f));
        }
    }
    for (uint32_t bone = 0; bone < block.boneCount(); ++bone)
        if (compact[bone] != kUnnumbered)
            split.softwareBones.emplace_back(bone, compact[bone]);
    return split;
}

} // namespace Tk3D
