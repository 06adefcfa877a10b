/*
 * Samples the terrain at the patch's grid points, then writes one run of vertices and indices for
 * each surface found there. The first pass fills position, normal and surface of each point and a
 * bit mask of the surfaces. The second goes through the mask upwards and, for surface k, takes the
 * triangles with at least one point of k. Vertices are relative to the apex, while the boxes have
 * it added back.
 */
#include "engine/terrain/PatchGeometry.h"

#include <array>
#include <cmath>
#include <stdexcept>

#include "engine/terrain/PatchIndexList.h"
#include "engine/terrain/TerrainTables.h"

namespace Tk3D::Terrain {

namespace {

float groundAt(const CVector3f& p)
{
    return heightAt(p.x, p.z);
}

} // namespace

void buildPatchGeometry(const std::vector<int32_t>& indexList, int level, const CVector3f& h0, const CVector3f& h1,
                        const CVector3f& a, CPatchGeometry& out)
{
    if (indexList.size() != size_t(kPatchIndices))
        throw std::invalid_argument("patch index list of the wrong size");
    // One grid step along each leg. Rows step towards h0 and columns towards h1, which matches
    // patchPointNumber(): h1 is point 16 and h0 point 152.
    const CVector3f e0 = (h0 - a) * (1.0f / kPatchDivisions), e1 = (h1 - a) * (1.0f / kPatchDivisions);
    const int half = level >> 1;
    // The scale halves with every second level: 0.5 at levels 0 and 1, 0.25 at 2 and 3.
    const float texScale = std::ldexp(1.0f, -1 - half), texOffset = std::ldexp(1.0f, -11);
    const float normalY = 2.0f * e1.lengthSquared();

    std::array<CVector3f, kPatchPoints> position, normal;
    std::array<int, kPatchPoints> surface;
    uint32_t surfacesUsed = 0; // bit k: some point has surface k
    const CTerrainTables& tables = terrainTables();
    int point = 0;
    for (int r = 0; r <= kPatchDivisions; ++r)
        for (int c = 0; c <= kPatchDivisions - r; ++c, ++point) {
            CVector3f p = e0 * float(r) + e1 * float(c);
            const CVector3f world = a + p;
            p.y = groundAt(world) - a.y;
            // Central differences along both legs. For horizontal legs of equal length at right
            // angles, this is the ground's normal times 2|e|². With steps of 4 and a slope of 1
            // along e0 the difference is -8, the sideways part -32 and normalY 32: a tilt of 45
            // degrees.
            CVector3f n = e0 * (groundAt(world - e0) - groundAt(world + e0)) +
                          e1 * (groundAt(world - e1) - groundAt(world + e1));
            n.y = normalY;
            position[size_t(point)] = p;
            normal[size_t(point)] = n.normalized();
            int s = surfaceAt(world.x, world.z);
            // An index out of range counts as surface 0; otherwise no round of the mesh loop would
            // belong to the point.
            if (s < 0 || s >= kMaxSurfaceTypes)
                s = 0;
            surface[size_t(point)] = s;
            surfacesUsed |= 1u << s;
        }

    out.vertices.clear();
    out.indices.clear();
    out.surfaces.clear();
    out.box = CBoundingBoxf();
    out.apex = a;
    out.grid.assign(position.begin(), position.end());
    std::array<int, kPatchPoints> renumbered;
    for (int k = 0; k < kMaxSurfaceTypes; ++k) {
        if (!(surfacesUsed & (1u << k)))
            continue;
        // Each mesh numbers its points afresh, so a point used by two meshes is stored twice, each
        // time with that mesh's colour and alpha.
        renumbered.fill(-1);
        CMetaTriangleSurfaceMesh mesh;
        mesh.surface = k;
        mesh.firstVertex = int32_t(out.vertices.size());
        mesh.firstIndex = int32_t(out.indices.size());
        uint32_t colour = 0x00FFFFFF;
        if (size_t(k) < tables.surfaceTypes.size())
            colour = tables.surfaceTypes[size_t(k)].colour & 0x00FFFFFF;
        CBoundingBoxf box;
        for (size_t t = 0; t < indexList.size(); t += 3) {
            const int p0 = indexList[t], p1 = indexList[t + 1], p2 = indexList[t + 2];
            if (surface[size_t(p0)] != k && surface[size_t(p1)] != k && surface[size_t(p2)] != k)
                continue;
            for (int p : {p0, p1, p2}) {
                if (renumbered[size_t(p)] < 0) {
                    renumbered[size_t(p)] = int(out.vertices.size()) - mesh.firstVertex;
                    const CVector3f& pos = position[size_t(p)];
                    const CVector3f& n = normal[size_t(p)];
                    CPatchVertex v;
                    v.position[0] = pos.x, v.position[1] = pos.y, v.position[2] = pos.z;
                    v.normal[0] = n.x, v.normal[1] = n.y, v.normal[2] = n.z;
                    // A triangle with surfaces 1, 1 and 3 is written twice: in mesh 1 its alphas
                    // are all 0xFF, in mesh 3 they are 0, 0 and 0xFF.
                    v.colour = colour | (surface[size_t(p)] >= k ? 0xFF000000u : 0u);
                    v.uv0[0] = pos.x * texScale + texOffset;
                    v.uv0[1] = pos.z * texScale + texOffset;
                    v.uv1[0] = pos.x, v.uv1[1] = pos.y, v.uv1[2] = pos.z;
                    out.vertices.push_back(v);
                    box.extend(pos + a);
                }
                out.indices.push_back(uint16_t(mesh.firstVertex + renumbered[size_t(p)]));
            }
            ++mesh.triangleCount;
        }
        mesh.vertexCount = int32_t(out.vertices.size()) - mesh.firstVertex;
        mesh.boxMin = box.min;
        mesh.boxMax = box.max;
        out.box.merge(box);
        out.surfaces.push_back(mesh);
    }
}

} // namespace Tk3D::Terrain
