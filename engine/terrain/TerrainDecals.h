// Decals on the ground: textured polygons in terrain space (base outlines, road segments) cut into
// a patch's grid so that they follow the ground exactly, and the ground under a rectangle as a
// polygon mesh (splats and shadow footprints start from it). Portable: the device half copies the
// vertices and indices into the patch's buffers.
//
// Contracts:
// - A decal polygon's points (x, z) run clockwise seen from above (x right, z up): the inside lies
//   on the right of each edge walked from the point before it. Its record keeps one
//   vertical plane per edge, relative to the centroid, whose non-negative side is the inside. A
//   degenerate edge (the same point twice) has no plane; a decal without planes has no record.
// - Decal vertices lie 0.1 above the ground (kDecalLift), with normal (0, 1, 0), colour white,
//   texture coordinates interpolated from the polygon's over the fan triangle that holds the point
//   best, and the position (relative to the apex, lifted) as their second coordinates.
// - Decals are cut into patches of level 26 or below only; a part that would take the patch's
//   16-bit indices past 65535 vertices is left out.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/collision/PolygonMesh.h"
#include "engine/core/Math.h"
#include "engine/terrain/PatchGeometry.h"

namespace Tk3D::Terrain {

constexpr float kDecalLift = 0.1f;
constexpr int kDeepestDecalLevel = 26;

struct CDecalPoint {
    float x = 0, z = 0; // terrain space
    float u = 0, v = 0;
};

struct CDecalPlane {
    CVector4f plane; // relative to the centroid; y component 0
    CDecalPoint point;
};

struct CDecalRecord {
    int decal = 0; // the decal's index in the terrain's list
    float centreX = 0, centreZ = 0;
    std::vector<CDecalPlane> planes;
};

// Makes the record of a decal polygon; false when it has no planes (the decal is dropped).
bool makeDecalRecord(int decal, const std::vector<CDecalPoint>& polygon, CDecalRecord& out);

// Whether the decal touches the patch with corners (h0, h1, a) in terrain space.
bool decalTouchesPatch(const CDecalRecord& record, const CVector3f& h0, const CVector3f& h1, const CVector3f& a);

// Texture coordinates of the terrain-space point (x, z) from the decal's polygon.
void decalTexCoords(const CDecalRecord& record, float x, float z, float& u, float& v);

// The part of one decal inside one patch, after the patch's surface meshes in its buffers.
struct CMetaTrianglePolyDecal {
    int32_t decal = 0;
    int32_t firstVertex = 0;
    int32_t vertexCount = 0;
    int32_t firstIndex = 0;
    int32_t triangleCount = 0;
};

// Cuts every touching decal into the patch that `geometry` holds (built from the same corners and
// index list by buildPatchGeometry), appending vertices, indices and one part per decal.
void appendPatchDecals(const std::vector<CDecalRecord>& records, const std::vector<int32_t>& indexList, int level,
                       const CVector3f& h0, const CVector3f& h1, const CVector3f& a, CPatchGeometry& geometry,
                       std::vector<CMetaTrianglePolyDecal>& parts);

// The ground samples of columns c0..c1 and rows r0..r1 as a polygon mesh: positions
// (column·256, height, row·256), two triangles per cell cut along the diagonal the point query
// uses (from (c, r) to (c + 1, r + 1) when c + r is even), clockwise seen from above.
void groundWindowMesh(int c0, int r0, int c1, int r1, PolygonMesh& out);

// Number of fan triangles of a polygon mesh (points of each polygon minus 2).
int fanTriangleCount(const PolygonMesh& mesh);
// Appends the fan triangles (first, previous, current) of each polygon, each index plus `base`.
void appendFanIndices(const PolygonMesh& mesh, uint32_t base, std::vector<uint16_t>& out);

} // namespace Tk3D::Terrain
