/*
 * Deforms a vertex buffer on the processor in a single pass. For each vertex it walks that
 * vertex's slice of the influence table, adds up the weighted bone results in local floats and
 * writes them to the target, followed by the rest of the vertex unchanged. The position is taken
 * from byte 0 and the normal, if the format has one, from byte 12.
 */
#include "platform/d3dx_skin/SkinVertices.h"

#include <cstring>
#include <stdexcept>

#include "engine/core/VertexFormat.h"

namespace Tk3D {

void updateSkinnedMesh(const CSkinInfo& info, const CMatrix* boneTransforms, const CMatrix* normalTransforms,
                       const void* source, void* target)
{
    const uint32_t layout = info.fvf();
    const uint32_t size = fvfVertexSize(layout);
    if ((layout & Fvf::PositionMask) != Fvf::XYZ || size == 0)
        throw std::invalid_argument("processor skinning needs vertices with an untransformed xyz position");
    const bool hasNormal = (layout & Fvf::Normal) != 0;
    const uint32_t copied = hasNormal ? 24 : 12; // bytes written from the sums
    const CMatrix* normals = normalTransforms ? normalTransforms : boneTransforms;
    // Taken after the format check and once for the whole loop; `info` must not change while the
    // spans are in use.
    const CSkinInfo::CVertexTable table = info.vertexTable();
    const auto* in = static_cast<const uint8_t*>(source);
    auto* out = static_cast<uint8_t*>(target);

    for (uint32_t v = 0; v < info.vertexCount(); ++v, in += size, out += size) {
        float p[3], n[3] = {0, 0, 0};
        std::memcpy(p, in, 12);
        if (hasNormal)
            std::memcpy(n, in + 12, 12);
        // Position in 0 to 2 and normal in 3 to 5, the order of the layout, so one copy writes
        // both.
        float sum[6] = {0, 0, 0, 0, 0, 0};
        for (uint32_t k = table.start[v]; k < table.start[v + 1]; ++k) {
            const CSkinInfo::CBoneWeight& influence = table.weights[k];
            const float w = influence.weight;
            const CMatrix& m = boneTransforms[influence.bone];
            // The translation is weighted too: weights adding up to 0.5 give half the blended
            // position, not a point between the bones.
            sum[0] += w * (p[0] * m._11 + p[1] * m._21 + p[2] * m._31 + m._41);
            sum[1] += w * (p[0] * m._12 + p[1] * m._22 + p[2] * m._32 + m._42);
            sum[2] += w * (p[0] * m._13 + p[1] * m._23 + p[2] * m._33 + m._43);
            if (hasNormal) {
                const CMatrix& q = normals[influence.bone];
                sum[3] += w * (n[0] * q._11 + n[1] * q._21 + n[2] * q._31);
                sum[4] += w * (n[0] * q._12 + n[1] * q._22 + n[2] * q._32);
                sum[5] += w * (n[0] * q._13 + n[1] * q._23 + n[2] * q._33);
            }
        }
        std::memcpy(out, sum, copied);
        std::memcpy(out + copied, in + copied, size - copied);
    }
}

} // namespace Tk3D
