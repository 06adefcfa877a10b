/*
 * Turns indexed triangles into a flat list of placed corners, reading positions straight from the
 * raw vertex bytes.
 */
#include "engine/modelgroup/MeshTriangles.h"

#include <cstring>
#include <utility>

namespace Tk3D {

CVector3f meshPosition(const CMeshBlock& mesh, uint32_t v)
{
    float f[3];
    // Copied bytewise because the vertex data is a byte block with no promise of float alignment.
    std::memcpy(f, mesh.vertices + size_t(v) * mesh.vertexSize, sizeof f);
    return {f[0], f[1], f[2]};
}

void appendMeshTriangles(const CMeshBlock& mesh, const CMatrix& placement, std::vector<CVector3f>& corners)
{
    if (mesh.isEmpty())
        return;
    const bool mirrored = placement.determinant() < 0;
    corners.reserve(corners.size() + size_t(mesh.triangleCount) * 3);
    for (uint32_t t = 0; t < mesh.triangleCount; ++t) {
        CVector3f p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = placement.transformCoord(meshPosition(mesh, mesh.index(size_t(t) * 3 + size_t(k))));
        // Corners (a, b, c) become (c, b, a), which reverses the winding the mirror flipped.
        if (mirrored)
            std::swap(p[0], p[2]);
        corners.insert(corners.end(), p, p + 3);
    }
}

} // namespace Tk3D
