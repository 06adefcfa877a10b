// A sphere over a stretch of a tree where every nearby triangle lies in one plane (the flat cloth,
// mostly): its contact is the plane's, decided from the cells' planes without gathering and testing
// the triangles one by one. The contact is the one the full search makes (it also takes the first
// face the sphere projects onto and lets it settle every other triangle of its plane); only the face
// named may be another triangle of the plane under the sphere.
#include "platform/newton/src/Collide.h"

namespace Tk3D::Physics {

int sphereOnOnePlane(const TreeShape& tree, const Vec3& c, const Vec3& lo, const Vec3& hi, float radius, float reach,
                     Found* out)
{
    if (tree.triangles.empty() || tree.insideClear(lo, hi) || tree.outside(lo, hi))
        return 0;
    if (!(radius > 0))
        return -1;
    int first[3], last[3];
    tree.cellRange(lo, hi, first, last);
    if (tree.columnsEmpty(first, last))
        return 0; // nothing near
    int planeId = TreeShape::kNoTriangles;
    for (int z = first[2]; z <= last[2]; ++z)
        for (int y = first[1]; y <= last[1]; ++y)
            for (int x = first[0]; x <= last[0]; ++x) {
                const int id = tree.cellPlane[tree.cellIndex(x, y, z)];
                if (id == TreeShape::kNoTriangles)
                    continue;
                if (id == TreeShape::kManyPlanes || (planeId != TreeShape::kNoTriangles && id != planeId))
                    return -1;
                planeId = id;
            }
    if (planeId == TreeShape::kNoTriangles)
        return 0; // nothing near
    const Triangle* plane = &tree.triangles[planeId];

    const float planeDistance = dot(plane->normal, c) - plane->offset;
    if (!(std::fabs(planeDistance) <= radius + kContactSlop)) {
        // Too far from the plane to rest on it, and out of reach of every triangle in it.
        if (std::fabs(planeDistance) > radius + kContactSlop && std::fabs(planeDistance) > radius + reach)
            return 0;
        return -1;
    }
    // A face of the plane under the centre; the cells around the centre are among those searched.
    tree.cellRange(c, c, first, last);
    for (int z = first[2]; z <= last[2]; ++z)
        for (int y = first[1]; y <= last[1]; ++y)
            for (int x = first[0]; x <= last[0]; ++x) {
                const int cell = tree.cellIndex(x, y, z);
                for (int k = tree.cellStart[cell]; k < tree.cellStart[cell + 1]; ++k) {
                    const Triangle& tri = tree.triangles[tree.cellItems[k]];
                    if (!tri.projectsInside(c))
                        continue;
                    Found& f = out[0];
                    f.normal = tri.normal * (planeDistance >= 0 ? 1.0f : -1.0f);
                    f.point = c - tri.normal * planeDistance;
                    f.separation = std::fabs(planeDistance) - radius;
                    f.timeOfImpact = f.separation <= 0 ? 0.0f : -1.0f;
                    f.face = tri.face;
                    f.planeNormal = tri.normal;
                    f.planeOffset = tri.offset;
                    return 1;
                }
            }
    return -1; // over the plane's edge (a pocket's rim): the full search decides
}

} // namespace Tk3D::Physics
