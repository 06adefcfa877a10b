// The plane and the box of each grid cell of a tree, and which columns of cells hold triangles at all: most of a
// table's cloth is flat, and a sphere over cells whose triangles all lie in one plane touches that
// plane, whichever of its triangles lies under it; most balls are far from the cushions.
#include "platform/newton/src/TreeShape.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Tk3D::Physics {

namespace {

// A plane as its bits, so that equal keys give the same distance to it from either triangle.
struct PlaneKey {
    uint32_t bits[4];
    int triangle;
    bool operator<(const PlaneKey& o) const
    {
        const int c = std::memcmp(bits, o.bits, sizeof bits);
        return c != 0 ? c < 0 : triangle < o.triangle;
    }
    bool samePlane(const PlaneKey& o) const { return std::memcmp(bits, o.bits, sizeof bits) == 0; }
};

} // namespace

void TreeShape::findCellPlanes()
{
    // Each triangle's plane named by the first triangle lying in it, bit for bit.
    const int count = triangles.size();
    std::vector<PlaneKey> keys(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        std::memcpy(keys[i].bits, &triangles[i].normal, sizeof(Vec3));
        std::memcpy(keys[i].bits + 3, &triangles[i].offset, sizeof(float));
        keys[i].triangle = i;
    }
    std::sort(keys.begin(), keys.end());
    Array<int>& planeOf = trianglePlane;
    planeOf.resize(count);
    for (size_t k = 0; k < keys.size(); ++k)
        planeOf[keys[k].triangle] = k > 0 && keys[k].samePlane(keys[k - 1]) ? planeOf[keys[k - 1].triangle]
                                                                            : keys[k].triangle;

    const int cellCount = dims[0] * dims[1] * dims[2];
    cellPlane.resize(cellCount);
    cellLo.resize(cellCount);
    cellHi.resize(cellCount);
    for (int cell = 0; cell < cellCount; ++cell) {
        int plane = kNoTriangles;
        Vec3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
        for (int k = cellStart[cell]; k < cellStart[cell + 1]; ++k) {
            const int p = planeOf[cellItems[k]];
            plane = plane == kNoTriangles || plane == p ? p : kManyPlanes;
            const Triangle& t = triangles[cellItems[k]];
            lo = minVec(lo, minVec(t.a, minVec(t.b, t.c)));
            hi = maxVec(hi, maxVec(t.a, maxVec(t.b, t.c)));
        }
        cellPlane[cell] = plane;
        cellLo[cell] = lo;
        cellHi[cell] = hi;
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
    findClearRectangle();
}

void TreeShape::findClearRectangle()
{
    // Grown from the middle column, one row or column of empty columns at a time.
    int first[3] = {dims[0] / 2, 0, dims[2] / 2}, last[3] = {dims[0] / 2, 0, dims[2] / 2};
    if (!columnsEmpty(first, last))
        return;
    for (bool grew = true; grew;) {
        grew = false;
        for (int axis : {0, 2}) {
            int f[3] = {first[0], 0, first[2]}, l[3] = {last[0], 0, last[2]};
            f[axis] = l[axis] = first[axis] - 1;
            if (first[axis] > 0 && columnsEmpty(f, l)) {
                --first[axis];
                grew = true;
            }
            f[axis] = l[axis] = last[axis] + 1;
            if (last[axis] < dims[axis] - 1 && columnsEmpty(f, l)) {
                ++last[axis];
                grew = true;
            }
        }
    }
    // A box visits the cells it overlaps widened by a thousandth of a cell; kept a hundredth of a
    // cell inside the rectangle, whatever the rounding, it visits none outside.
    clearMin = Vec3(gridOrigin.x + (static_cast<float>(first[0]) + 0.01f) * cellSize, 0,
                    gridOrigin.z + (static_cast<float>(first[2]) + 0.01f) * cellSize);
    clearMax = Vec3(gridOrigin.x + (static_cast<float>(last[0]) + 0.99f) * cellSize, 0,
                    gridOrigin.z + (static_cast<float>(last[2]) + 0.99f) * cellSize);
}

} // namespace Tk3D::Physics
