// The plane of each grid cell of a tree, and which columns of cells hold triangles at all: most of a
// table's cloth is flat, and a sphere over cells whose triangles all lie in one plane touches that
// plane, whichever of its triangles lies under it; most balls are far from the cushions.
#include "platform/newton/src/TreeShape.h"

#include <cstring>

namespace Tk3D::Physics {

namespace {

// The same plane bit for bit, so that a distance to it comes out the same from either triangle.
bool samePlane(const Triangle& a, const Triangle& b)
{
    return std::memcmp(&a.normal, &b.normal, sizeof a.normal) == 0 &&
           std::memcmp(&a.offset, &b.offset, sizeof a.offset) == 0;
}

} // namespace

void TreeShape::findCellPlanes()
{
    const int cellCount = dims[0] * dims[1] * dims[2];
    cellPlane.resize(cellCount);
    for (int cell = 0; cell < cellCount; ++cell) {
        int plane = kNoTriangles;
        for (int k = cellStart[cell]; k < cellStart[cell + 1] && plane != kManyPlanes; ++k) {
            const int i = cellItems[k];
            if (plane == kNoTriangles)
                plane = i;
            else if (!samePlane(triangles[plane], triangles[i]))
                plane = kManyPlanes;
        }
        cellPlane[cell] = plane;
    }

    const int w = dims[0] + 1;
    columnFill.clear();
    columnFill.resize(w * (dims[2] + 1));
    for (int z = 0; z < dims[2]; ++z)
        for (int x = 0; x < dims[0]; ++x) {
            bool filled = false;
            for (int y = 0; y < dims[1] && !filled; ++y)
                filled = cellPlane[cellIndex(x, y, z)] != kNoTriangles;
            columnFill[(z + 1) * w + x + 1] = columnFill[(z + 1) * w + x] + columnFill[z * w + x + 1] -
                                              columnFill[z * w + x] + (filled ? 1 : 0);
        }
}

} // namespace Tk3D::Physics
