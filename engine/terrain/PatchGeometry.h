// The geometry of one patch (a leaf triangle subdivided 16 times along each leg), built on the CPU
// from the current terrain's tables; the device half copies it into its buffers.
//
// Contracts:
// - Vertices are relative to the apex; one surface mesh per surface index that any point of the
//   patch has. A triangle whose points have several surfaces is listed in each of their meshes;
//   in the mesh of surface k a point of a lower surface has alpha 0, any other alpha 0xFF.
// - Indices are 16-bit and local to the vertex buffer (the mesh's first vertex already added).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Bounds.h"

namespace Tk3D::Terrain {

// XYZ | NORMAL | DIFFUSE | TEX2 with a three-component second set.
constexpr uint32_t kPatchVertexFormat = 0x40252;

struct CPatchVertex {
    float position[3];
    float normal[3];
    uint32_t colour;
    float uv0[2];
    float uv1[3];
};
static_assert(sizeof(CPatchVertex) == 48);

struct CMetaTriangleSurfaceMesh {
    int32_t surface = 0;
    int32_t firstVertex = 0;
    int32_t vertexCount = 0;
    int32_t firstIndex = 0;
    int32_t triangleCount = 0;
    CVector3f boxMin;
    CVector3f boxMax;
};

struct CPatchGeometry {
    std::vector<CPatchVertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<CMetaTriangleSurfaceMesh> surfaces;
    CBoundingBoxf box;
    CVector3f apex;
    // The 153 grid points relative to the apex, numbered as the patch index list numbers them.
    std::vector<CVector3f> grid;
};

// Builds the patch with corners (h0, h1, a) at `level` from the module-wide tables; `indexList` is
// the patch index list.
void buildPatchGeometry(const std::vector<int32_t>& indexList, int level, const CVector3f& h0, const CVector3f& h1,
                        const CVector3f& a, CPatchGeometry& out);

} // namespace Tk3D::Terrain
