// A static mesh of triangles with a uniform grid over it: the broad phase of the table's faces.
#pragma once

#include "platform/newton/src/Array.h"
#include "platform/newton/src/Math.h"

namespace Tk3D::Physics {

struct Triangle {
    Vec3 a, b, c;
    Vec3 normal;        // unit, (b - a) x (c - a)
    float offset;       // dot(normal, a)
    Vec3 edgeNormal[3]; // outward, in the plane: edge ab, bc, ca
    float edgeOffset[3];
    int attribute;
    int face; // index of the face in the built arrays

    // Whether p projects onto the triangle's face.
    bool projectsInside(const Vec3& p) const
    {
        return dot(edgeNormal[0], p) <= edgeOffset[0] && dot(edgeNormal[1], p) <= edgeOffset[1] &&
               dot(edgeNormal[2], p) <= edgeOffset[2];
    }
};

inline int maxi(int a, int b)
{
    return a < b ? b : a;
}

struct TreeShape {
    const Allocator* allocator = nullptr;
    // What the build collected and what the serialised form holds.
    Array<Vec3> vertices;
    Array<int> indices;    // three per face
    Array<int> attributes; // one per face
    bool building = false;

    // Derived by finish().
    Array<Triangle> triangles;
    Vec3 boundsMin, boundsMax;
    Vec3 gridOrigin;
    float cellSize = 1, invCellSize = 1;
    int dims[3] = {0, 0, 0};
    Array<int> cellStart; // cell i holds cellItems[cellStart[i] .. cellStart[i + 1])
    Array<int> cellItems;
    Array<unsigned> marks; // query stamps per triangle
    unsigned markValue = 0;
    // Per cell: the plane (normal and offset, bit for bit) every triangle of the cell lies in, named
    // by the tree's first triangle in that plane; kNoTriangles for an empty cell, kManyPlanes for a
    // cell holding several planes.
    Array<int> cellPlane;
    Array<int> trianglePlane;   // per triangle, its plane named as in cellPlane
    Array<Vec3> cellLo, cellHi; // per cell, the box of its triangles (empty cells: unused)
    unsigned serial = 0;        // new for every finished build, never 0 after one
    static constexpr int kNoTriangles = -1;
    static constexpr int kManyPlanes = -2;
    // Per column corner (x, z) of the grid, (dims[0] + 1) by (dims[2] + 1): how many of the columns
    // before it in x and in z hold a triangle (sums over rectangles of columns).
    Array<int> columnFill;
    // A rectangle in x and z (any height) whose query boxes visit only empty columns: the middle of
    // the table for the cushions' and rails' trees. Empty (min above max) when the middle is not.
    Vec3 clearMin{1, 1, 1}, clearMax{0, 0, 0};
    static constexpr float kCellHair = 1e-3f; // in cells

    void init(const Allocator* allocator);
    void beginBuild();
    void addFace(int vertexCount, const float* vertices, int strideInBytes, int attribute);
    // Merges equal vertices when asked, then builds the triangles and the grid.
    void endBuild(bool optimize);

    void serialize(NewtonSerialize write, void* handle) const;
    // False when the bytes do not hold a tree.
    bool deserialize(NewtonDeserialize read, void* handle);

    // Appends the triangles whose boxes overlap [lo, hi], each once, in grid order.
    void gather(const Vec3& lo, const Vec3& hi, Array<int>& out);
    // Whether [lo, hi] misses the triangles' bounds (gather then finds nothing).
    bool outside(const Vec3& lo, const Vec3& hi) const
    {
        return lo.x > boundsMax.x || lo.y > boundsMax.y || lo.z > boundsMax.z || hi.x < boundsMin.x ||
               hi.y < boundsMin.y || hi.z < boundsMin.z;
    }
    // The cells a query box [lo, hi] visits (gather's), or that a triangle's box is entered in.
    void cellRange(const Vec3& lo, const Vec3& hi, int first[3], int last[3], bool entering = false) const
    {
        const float l[3] = {(lo.x - gridOrigin.x) * invCellSize, (lo.y - gridOrigin.y) * invCellSize,
                            (lo.z - gridOrigin.z) * invCellSize};
        const float h[3] = {(hi.x - gridOrigin.x) * invCellSize, (hi.y - gridOrigin.y) * invCellSize,
                            (hi.z - gridOrigin.z) * invCellSize};
        for (int axis = 0; axis < 3; ++axis) {
            // A triangle's box is shrunk by a hair, so that one ending on a cell boundary (within
            // rounding) is not entered in the next cell too; queries are widened by as much.
            const float hair = entering ? kCellHair : -kCellHair;
            const float top = static_cast<float>(dims[axis] - 1);
            auto clampCell = [top](float x) { return x > 0 ? (x < top ? x : top) : 0.0f; }; // NaN goes to 0
            const float lf = clampCell(l[axis] + hair);
            const float hf = clampCell(h[axis] - hair);
            first[axis] = static_cast<int>(lf);
            last[axis] = maxi(static_cast<int>(hf), first[axis]);
        }
    }
    int cellIndex(int x, int y, int z) const { return (z * dims[1] + y) * dims[0] + x; }
    // Whether a query box lies inside the clear rectangle (gather then finds nothing).
    bool insideClear(const Vec3& lo, const Vec3& hi) const
    {
        return lo.x >= clearMin.x && hi.x <= clearMax.x && lo.z >= clearMin.z && hi.z <= clearMax.z;
    }
    // Whether the cells of columns first[0]..last[0] by first[2]..last[2] (all heights) hold no triangle.
    bool columnsEmpty(const int first[3], const int last[3]) const
    {
        const int w = dims[0] + 1;
        auto filled = [&](int x, int z) { return columnFill[z * w + x]; };
        return filled(last[0] + 1, last[2] + 1) - filled(first[0], last[2] + 1) - filled(last[0] + 1, first[2]) +
                   filled(first[0], first[2]) ==
               0;
    }
    // Nearest hit of the segment p0 + t (p1 - p0) in [0, 1]: fraction (kNoHit when none) and triangle.
    float rayCast(const Vec3& p0, const Vec3& p1, int& triangle);

private:
    void finish();
    // Fills cellPlane, columnFill and the clear rectangle (TreeCellPlanes.cpp).
    void findCellPlanes();
    void findClearRectangle();
};

} // namespace Tk3D::Physics
