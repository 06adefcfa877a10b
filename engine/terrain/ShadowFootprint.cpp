/*
 * Cuts a window of the ground mesh with four upright planes around the centre and derives the
 * texture coordinates of the remaining points from two of those planes. Both outputs are cleared
 * first and filled last, so a false answer leaves them empty.
 */
#include "engine/terrain/ShadowFootprint.h"

#include <cmath>

#include "engine/collision/PolygonMesh.h"
#include "engine/terrain/TerrainDecals.h"
#include "engine/terrain/TerrainTables.h"

namespace Tk3D::Terrain {
namespace {

CVector4f planeThrough(const CVector3f& point, const CVector3f& normal)
{
    return {normal.x, normal.y, normal.z, -normal.dot(point)};
}

float planeValue(const CVector4f& plane, const CVector3f& p)
{
    return plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w;
}

} // namespace

bool makeShadowFootprint(CVector3f centre, CVector3f u, CVector3f v, std::vector<CShadowVertex>& vertices,
                         std::vector<uint16_t>& indices)
{
    vertices.clear();
    indices.clear();
    centre.y = u.y = v.y = 0;
    const float lengths = u.length() * v.length();
    // Written as a negation so that NaN is rejected too, as in the tests below.
    if (!(lengths > 0))
        return false;
    const float cosine = u.dot(v) / lengths;
    // Rounding can push the cosine just past 1; fmax keeps the root from becoming NaN.
    const float sine = std::sqrt(std::fmax(0.0f, 1 - cosine * cosine));
    u *= sine;
    v *= sine;
    const float uu = u.lengthSquared(), vv = v.lengthSquared();
    if (!(uu > 0.01f) || !(vv > 0.01f))
        return false;
    const float radius = (u + v).length();
    const float limit = 2147483648.0f * 0.25f;
    // Must come before the conversions to int, which are undefined for NaN and infinite values.
    if (!std::isfinite(radius) || !(std::fabs(centre.x) + radius < limit) || !(std::fabs(centre.z) + radius < limit))
        return false;

    PolygonMesh mesh, spare;
    groundWindowMesh(int(std::floor((centre.x - radius) / kUnitsPerSample)),
                     int(std::floor((centre.z - radius) / kUnitsPerSample)),
                     int(std::ceil((centre.x + radius) / kUnitsPerSample)),
                     int(std::ceil((centre.z + radius) / kUnitsPerSample)), mesh);
    // u and v have no y part, so each plane is vertical; its value is positive on the centre's
    // side.
    const CVector4f planes[4] = {planeThrough(centre - u, u), planeThrough(centre + u, -u), planeThrough(centre - v, v),
                                 planeThrough(centre + v, -v)};
    for (const CVector4f& plane : planes) {
        clipPolygons(mesh, plane, spare);
        std::swap(mesh, spare);
    }
    // 16-bit indices can address 65536 points, 0 to 65535.
    if (mesh.indices.empty() || mesh.points.size() > 65536)
        return false;
    // planes[1] has the value 0 at c + u, uu at the centre and 2 uu at c - u. With u = (2, 0, 0),
    // uu is 4 and the centre gets 4 * 0.5 / 4 = 0.5.
    for (const CVector3f& p : mesh.points)
        vertices.push_back({{p.x, p.y + kDecalLift + p.length() * 3.8146973e-06f, p.z},
                            planeValue(planes[1], p) * 0.5f / uu,
                            planeValue(planes[3], p) * 0.5f / vv});
    appendFanIndices(mesh, 0, indices);
    return true;
}

} // namespace Tk3D::Terrain
