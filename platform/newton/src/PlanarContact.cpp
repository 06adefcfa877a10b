// A sphere over a stretch of a tree where every nearby triangle lies in one plane (the flat cloth,
// mostly): its contact is the plane's, decided from the cells' planes without gathering and testing
// the triangles one by one. The contact is the one the full search makes (it also takes the first
// face the sphere projects onto and lets it settle every other triangle of its plane); only the face
// named may be another triangle of the plane under the sphere. A body remembers the stretch around
// it and the triangle it was over, so that while it stays there even the cells are not looked at.
#include <initializer_list>

#include "platform/newton/src/Collide.h"
#include "platform/newton/src/Geometry.h"

namespace Tk3D::Physics {

namespace {

constexpr int kStretchCells = 4; // how far a remembered stretch reaches beyond the query's cells

// Whether the cells of columns first..last (all heights) lie in `plane` or hold nothing.
bool allIn(const TreeShape& tree, const int first[3], const int last[3], int plane)
{
    for (int z = first[2]; z <= last[2]; ++z)
        for (int x = first[0]; x <= last[0]; ++x)
            for (int y = 0; y < tree.dims[1]; ++y) {
                const int id = tree.cellPlane[tree.cellIndex(x, y, z)];
                if (id != TreeShape::kNoTriangles && id != plane)
                    return false;
            }
    return true;
}

// Remembers the columns first..last (when all their heights are in `plane`), grown by up to kStretchCells on each side
// while they stay in `plane`, as a rectangle a query box must lie in to visit none of the others (a hundredth of a cell
// inside, beyond any rounding of the cell range).
void remember(const TreeShape& tree, int first[3], int last[3], int plane, PlaneCache& cache)
{
    if (!allIn(tree, first, last, plane)) {
        cache = PlaneCache(); // the query saw only some heights of its columns
        return;
    }
    for (int axis : {0, 2})
        for (int k = 0; k < kStretchCells; ++k) {
            int f[3] = {first[0], 0, first[2]}, l[3] = {last[0], 0, last[2]};
            f[axis] = l[axis] = first[axis] - 1;
            if (first[axis] > 0 && allIn(tree, f, l, plane))
                --first[axis];
            f[axis] = l[axis] = last[axis] + 1;
            if (last[axis] < tree.dims[axis] - 1 && allIn(tree, f, l, plane))
                ++last[axis];
        }
    if (cache.tree != tree.serial || cache.plane != plane)
        cache.triangle = -1;
    cache.tree = tree.serial;
    cache.plane = plane;
    cache.minX = tree.gridOrigin.x + (static_cast<float>(first[0]) + 0.01f) * tree.cellSize;
    cache.minZ = tree.gridOrigin.z + (static_cast<float>(first[2]) + 0.01f) * tree.cellSize;
    cache.maxX = tree.gridOrigin.x + (static_cast<float>(last[0]) + 0.99f) * tree.cellSize;
    cache.maxZ = tree.gridOrigin.z + (static_cast<float>(last[2]) + 0.99f) * tree.cellSize;
}

// Whether every triangle the query box [lo, hi] finds is out of reach of c: the full search then
// finds no contact (no face under c within reach either).
bool outOfReach(const TreeShape& tree, const Vec3& c, const Vec3& lo, const Vec3& hi, float reach)
{
    int first[3], last[3];
    tree.cellRange(lo, hi, first, last);
    for (int z = first[2]; z <= last[2]; ++z)
        for (int y = first[1]; y <= last[1]; ++y)
            for (int x = first[0]; x <= last[0]; ++x) {
                const int cell = tree.cellIndex(x, y, z);
                if (tree.cellPlane[cell] != TreeShape::kNoTriangles &&
                    !boxFartherThan(tree.cellLo[cell], tree.cellHi[cell], c, reach))
                    return false;
            }
    return true;
}

bool insideRemembered(const PlaneCache& cache, const TreeShape& tree, const Vec3& lo, const Vec3& hi)
{
    return cache.tree == tree.serial && lo.x >= cache.minX && hi.x <= cache.maxX && lo.z >= cache.minZ &&
           hi.z <= cache.maxZ;
}

} // namespace

int sphereOnOnePlane(const TreeShape& tree, const Vec3& c, const Vec3& lo, const Vec3& hi, float radius, float reach,
                     Found* out, PlaneCache* cache)
{
    if (tree.triangles.empty() || tree.insideClear(lo, hi) || tree.outside(lo, hi))
        return 0;
    if (!(radius > 0))
        return -1;
    int planeId = TreeShape::kNoTriangles;
    if (cache && insideRemembered(*cache, tree, lo, hi)) {
        planeId = cache->plane;
    } else {
        int first[3], last[3];
        tree.cellRange(lo, hi, first, last);
        if (!tree.columnsEmpty(first, last))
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
        if (cache)
            remember(tree, first, last, planeId, *cache);
    }
    if (planeId == TreeShape::kNoTriangles)
        return 0; // nothing near

    const Triangle& plane = tree.triangles[planeId];
    const float planeDistance = dot(plane.normal, c) - plane.offset;
    if (!(std::fabs(planeDistance) <= radius + kContactSlop)) {
        // Too far from the plane to rest on it, and out of reach of every triangle in it.
        if (std::fabs(planeDistance) > radius + kContactSlop && std::fabs(planeDistance) > radius + reach)
            return 0;
        return outOfReach(tree, c, lo, hi, radius + reach) ? 0 : -1;
    }
    // A face of the plane under the centre: its box holds the centre's foot on the plane, which the
    // query box holds too, so the query finds it.
    if (cache && cache->triangle >= 0) {
        const Triangle& tri = tree.triangles[cache->triangle];
        if (tree.trianglePlane[cache->triangle] == planeId && tri.projectsInside(c)) {
            out[0] = faceContact(tri, c, planeDistance, radius);
            return 1;
        }
    }
    const Vec3 foot = c - plane.normal * planeDistance;
    int first[3], last[3];
    tree.cellRange(foot, foot, first, last);
    for (int z = first[2]; z <= last[2]; ++z)
        for (int y = first[1]; y <= last[1]; ++y)
            for (int x = first[0]; x <= last[0]; ++x) {
                const int cell = tree.cellIndex(x, y, z);
                for (int k = tree.cellStart[cell]; k < tree.cellStart[cell + 1]; ++k) {
                    const int i = tree.cellItems[k];
                    if (!tree.triangles[i].projectsInside(c))
                        continue;
                    if (cache)
                        cache->triangle = i;
                    out[0] = faceContact(tree.triangles[i], c, planeDistance, radius);
                    return 1;
                }
            }
    // Beside the plane (a ball by the rails, level with their tops): nothing within reach, or the
    // plane's edge (a pocket's rim), which the full search decides.
    return outOfReach(tree, c, lo, hi, radius + reach) ? 0 : -1;
}

} // namespace Tk3D::Physics
