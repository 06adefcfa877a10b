/*
 * Copies one placed mesh into arrays the caller owns, so that several meshes can be packed one
 * after another by raising the base vertex. Both writers must be given the same placement: its
 * matrix moves the vertices and its determinant decides whether the corners are reversed. The
 * triangles' ids pass through a material map, and growing the attribute table with that same map
 * gives each id written an entry.
 */
#include "engine/modelgroup/SubsetMerge.h"

#include <cstring>

namespace Tk3D {
namespace {

CVector3f readVector(const uint8_t* p)
{
    float f[3];
    // Copied bytewise because a vertex pointer need not be aligned for float.
    std::memcpy(f, p, sizeof f);
    return {f[0], f[1], f[2]};
}

void writeVector(uint8_t* p, const CVector3f& v)
{
    const float f[3] = {v.x, v.y, v.z};
    std::memcpy(p, f, sizeof f);
}

} // namespace

void writeSubsetVertices(const CMeshBlock& mesh, const CMatrix& placement, uint8_t* out)
{
    CMatrix inverse;
    // A singular placement, such as a scale of 0 on one axis, has no inverse; the identity then
    // leaves the normals' directions as they were.
    if (!placement.inverse(inverse))
        inverse = CMatrix();
    const CMatrix normalMatrix = inverse.transposed();
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
        const uint8_t* in = mesh.vertices + size_t(v) * mesh.vertexSize;
        uint8_t* o = out + size_t(v) * 44;
        std::memset(o, 0, 44);
        writeVector(o, placement.transformCoord(readVector(in)));
        writeVector(o + 12, normalMatrix.transformNormal(readVector(in + 12)).normalized());
        std::memcpy(o + 24, in + 24, 4 + 8); // diffuse colour and first texture pair
    }
}

void writeSubsetTriangles(const CMeshBlock& mesh, float placementDeterminant, uint32_t baseVertex,
                          const std::vector<uint32_t>& materialMap, uint16_t* indices, uint32_t* attributeIds)
{
    // Negating the comparison makes a NaN determinant count as mirrored too.
    const bool mirrored = !(placementDeterminant > 0);
    for (uint32_t t = 0; t < mesh.triangleCount; ++t) {
        for (int corner = 0; corner < 3; ++corner) {
            const int from = mirrored ? 2 - corner : corner;
            indices[3 * t + corner] = uint16_t(baseVertex + mesh.index(3 * size_t(t) + from));
        }
        // With the map {3, 1}, id 0 becomes 3, id 1 becomes 1 and id 2 wraps round to 3.
        attributeIds[t] = materialMap[mesh.attributeId(t) % materialMap.size()];
    }
}

void growAttributesFor(const std::vector<uint32_t>& materialMap, std::vector<CAttributeRecord>& attributes)
{
    for (uint32_t v : materialMap) {
        // With one entry and a map value of 3, entries 1, 2 and 3 are appended, so the table has
        // no gaps.
        while (attributes.size() < size_t(v) + 1) {
            CAttributeRecord a;
            a.id = uint32_t(attributes.size());
            a.material = int32_t(a.id);
            attributes.push_back(a);
        }
    }
}

} // namespace Tk3D
