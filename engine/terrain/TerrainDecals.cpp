/*
 * Turns decal polygons into edge planes and cuts the ground along them. makeDecalRecord builds a
 * record relative to the polygon's centroid; appendPatchDecals then tests each record against a
 * patch, clips the patch's grid by the planes and appends the surviving polygons as triangle fans
 * to the patch's vertices and indices. Clipping keeps the intersection of half planes, so an
 * outline is treated as convex. groundWindowMesh stands apart and builds a plain mesh from a
 * rectangle of height samples.
 */
#include "engine/terrain/TerrainDecals.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/terrain/PatchIndexList.h"
#include "engine/terrain/TerrainTables.h"

namespace Tk3D::Terrain {
namespace {

constexpr uint32_t kEnd = PolygonMesh::kTerminator;

// Clips `mesh` by the planes in turn, alternating with `spare`; false as soon as it is empty.
template <class PlaneOf>
bool clipByAll(PolygonMesh& mesh, PolygonMesh& spare, std::size_t count, PlaneOf planeOf)
{
    for (std::size_t k = 0; k < count; ++k) {
        clipPolygons(mesh, planeOf(k), spare);
        // clipPolygons writes to spare, so the swap makes its result the input of the next plane.
        std::swap(mesh, spare);
        if (mesh.indices.empty())
            return false;
    }
    return true;
}

float crossXZ(float ax, float az, float bx, float bz)
{
    return ax * bz - az * bx;
}

} // namespace

// Each plane passes through the edge from the previous point to this one, with w the centroid's
// signed distance. For (0,0), (0,2), (2,2), (2,0) the edge into (0,2) gives normal (1,0) and w =
// 1: the inside is positive for this winding.
bool makeDecalRecord(int decal, const std::vector<CDecalPoint>& polygon, CDecalRecord& out)
{
    out = CDecalRecord();
    out.decal = decal;
    if (polygon.empty())
        return false;
    double sx = 0, sz = 0;
    for (const CDecalPoint& p : polygon)
        sx += p.x, sz += p.z;
    out.centreX = float(sx / double(polygon.size()));
    out.centreZ = float(sz / double(polygon.size()));
    for (std::size_t k = 0; k < polygon.size(); ++k) {
        const CDecalPoint& p = polygon[k];
        const CDecalPoint& q = polygon[k == 0 ? polygon.size() - 1 : k - 1];
        // A point equal to its predecessor has no edge direction; it is dropped from the record,
        // and so is its texture coordinate.
        if (p.x == q.x && p.z == q.z)
            continue;
        const float px = p.x - out.centreX, pz = p.z - out.centreZ;
        const float ex = q.x - p.x, ez = q.z - p.z;
        float nx = -ez, nz = ex;
        const float d = -(nx * px + nz * pz);
        const float length = std::sqrt(nx * nx + nz * nz);
        // d is still length times distance here, so this fails once the centroid is 2^23 units
        // from the edge line, and also for a zero length or NaN. One such edge rejects the whole
        // decal.
        if (!(length > std::ldexp(std::fabs(d), -23))) {
            out.planes.clear();
            break;
        }
        nx /= length;
        nz /= length;
        out.planes.push_back({CVector4f{nx, 0, nz, d / length}, p});
    }
    return !out.planes.empty();
}

// Clips only the patch's outer triangle, given in terrain space. A record without planes passes,
// since no clip runs.
bool decalTouchesPatch(const CDecalRecord& record, const CVector3f& h0, const CVector3f& h1, const CVector3f& a)
{
    PolygonMesh mesh, spare;
    mesh.points = {h0, h1, a};
    mesh.indices = {0, 1, 2, kEnd};
    return clipByAll(mesh, spare, record.planes.size(), [&](std::size_t k) {
        CVector4f p = record.planes[k].plane;
        // Moves the plane from centroid space to terrain space: n·(x - c) + w equals n·x + (w -
        // n·c).
        p.w -= p.x * record.centreX + p.z * record.centreZ;
        return p;
    });
}

// Interpolates over the fan triangles (0, j, j+1), weighting each corner by the signed area
// opposite it. In the square above, (0.5,1) gets weights 2, 1, 1 for j = 1, so point 0 counts half
// and points 1 and 2 a quarter each.
void decalTexCoords(const CDecalRecord& record, float x, float z, float& u, float& v)
{
    const std::vector<CDecalPlane>& pts = record.planes;
    u = v = 0;
    if (pts.size() < 3) {
        if (!pts.empty())
            u = pts[0].point.u, v = pts[0].point.v;
        return;
    }
    auto ax = [&](std::size_t i) { return pts[i].point.x - x; };
    auto az = [&](std::size_t i) { return pts[i].point.z - z; };
    std::size_t best = 1;
    float bestW[3] = {1, 0, 0};
    float bestMin = -std::numeric_limits<float>::infinity();
    for (std::size_t j = 1; j + 1 < pts.size(); ++j) {
        const float w0 = crossXZ(ax(j + 1), az(j + 1), ax(j), az(j));
        const float wj = crossXZ(ax(0), az(0), ax(j + 1), az(j + 1));
        const float wk = crossXZ(ax(j), az(j), ax(0), az(0));
        const float smallest = std::fmin(w0, std::fmin(wj, wk));
        // The largest smallest weight picks the triangle holding the point or, just outside the
        // outline, the least negative one, which then extrapolates.
        if (smallest > bestMin) {
            bestMin = smallest;
            best = j;
            bestW[0] = w0, bestW[1] = wj, bestW[2] = wk;
        }
    }
    const float sum = bestW[0] + bestW[1] + bestW[2];
    if (!(std::fabs(sum) > 0)) {
        u = pts[0].point.u, v = pts[0].point.v;
        return;
    }
    const CDecalPoint* corner[3] = {&pts[0].point, &pts[best].point, &pts[best + 1].point};
    for (int c = 0; c < 3; ++c) {
        u += corner[c]->u * bestW[c] / sum;
        v += corner[c]->v * bestW[c] / sum;
    }
}

// A run of n indices gives n - 2 triangles, which must match what appendFanIndices emits.
int fanTriangleCount(const PolygonMesh& mesh)
{
    int count = 0, run = 0;
    for (uint32_t index : mesh.indices) {
        if (index == kEnd) {
            count += run >= 3 ? run - 2 : 0;
            run = 0;
        } else {
            ++run;
        }
    }
    return count;
}

void appendFanIndices(const PolygonMesh& mesh, uint32_t base, std::vector<uint16_t>& out)
{
    std::size_t first = 0;
    for (std::size_t k = 0; k < mesh.indices.size(); ++k) {
        if (mesh.indices[k] != kEnd)
            continue;
        for (std::size_t j = first + 2; j < k; ++j) {
            out.push_back(uint16_t(base + mesh.indices[first]));
            out.push_back(uint16_t(base + mesh.indices[j - 1]));
            out.push_back(uint16_t(base + mesh.indices[j]));
        }
        first = k + 1;
    }
}

void appendPatchDecals(const std::vector<CDecalRecord>& records, const std::vector<int32_t>& indexList, int level,
                       const CVector3f& h0, const CVector3f& h1, const CVector3f& a, CPatchGeometry& geometry,
                       std::vector<CMetaTrianglePolyDecal>& parts)
{
    if (level > kDeepestDecalLevel || records.empty())
        return;
    if (indexList.size() != size_t(kPatchIndices) || geometry.grid.size() != size_t(kPatchPoints))
        throw std::invalid_argument("patch decals need the patch's grid and index list");

    PolygonMesh mesh, spare;
    for (const CDecalRecord& record : records) {
        // The three-point test spares untouched patches the copy and clipping of the full grid.
        if (!decalTouchesPatch(record, h0, h1, a))
            continue;
        mesh.points = geometry.grid;
        mesh.indices.clear();
        for (std::size_t t = 0; t < indexList.size(); t += 3)
            mesh.indices.insert(mesh.indices.end(),
                                {uint32_t(indexList[t]), uint32_t(indexList[t + 1]), uint32_t(indexList[t + 2]), kEnd});
        const bool kept = clipByAll(mesh, spare, record.planes.size(), [&](std::size_t k) {
            CVector4f p = record.planes[k].plane;
            // Grid points are relative to a, so the plane is shifted by a minus the centroid.
            p.w += p.x * (a.x - record.centreX) + p.y * a.y + p.z * (a.z - record.centreZ);
            return p;
        });
        if (!kept)
            continue;
        const std::size_t firstVertex = geometry.vertices.size();
        // Indices are 16-bit, so the last vertex may be 65535 at most. The decal is left out of
        // this patch before anything is appended.
        if (firstVertex + mesh.points.size() > 65536)
            continue;
        CMetaTrianglePolyDecal part;
        part.decal = record.decal;
        part.firstVertex = int32_t(firstVertex);
        part.vertexCount = int32_t(mesh.points.size());
        part.firstIndex = int32_t(geometry.indices.size());
        part.triangleCount = fanTriangleCount(mesh);
        for (const CVector3f& p : mesh.points) {
            CPatchVertex vertex;
            const float y = p.y + kDecalLift;
            vertex.position[0] = p.x, vertex.position[1] = y, vertex.position[2] = p.z;
            vertex.normal[0] = 0, vertex.normal[1] = 1, vertex.normal[2] = 0;
            vertex.colour = 0xFFFFFFFF;
            // The record's points are in terrain space, hence a is added back.
            decalTexCoords(record, a.x + p.x, a.z + p.z, vertex.uv0[0], vertex.uv0[1]);
            vertex.uv1[0] = p.x, vertex.uv1[1] = y, vertex.uv1[2] = p.z;
            geometry.vertices.push_back(vertex);
        }
        appendFanIndices(mesh, uint32_t(firstVertex), geometry.indices);
        parts.push_back(part);
    }
}

// Bounds are inclusive samples: c0 = 2, c1 = 4 gives three columns of points and two of cells. An
// empty window leaves both lists empty.
void groundWindowMesh(int c0, int r0, int c1, int r1, PolygonMesh& out)
{
    out.points.clear();
    out.indices.clear();
    if (c1 <= c0 || r1 <= r0)
        return;
    const int columns = c1 - c0 + 1;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            out.points.push_back({float(c) * kUnitsPerSample, sampleHeight(c, r), float(r) * kUnitsPerSample});
    for (int r = r0; r < r1; ++r) {
        for (int c = c0; c < c1; ++c) {
            const uint32_t p00 = uint32_t((r - r0) * columns + (c - c0));
            const uint32_t p10 = p00 + 1, p01 = p00 + uint32_t(columns), p11 = p01 + 1;
            // The diagonal alternates with the parity of the absolute sample position, so a cell
            // splits the same way whichever window contains it.
            if (((c + r) & 1) == 0)
                out.indices.insert(out.indices.end(), {p00, p01, p11, kEnd, p00, p11, p10, kEnd});
            else
                out.indices.insert(out.indices.end(), {p00, p01, p10, kEnd, p10, p01, p11, kEnd});
        }
    }
}

} // namespace Tk3D::Terrain
