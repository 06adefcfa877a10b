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
    // Nearest hit of the segment p0 + t (p1 - p0) in [0, 1]: fraction (kNoHit when none) and triangle.
    float rayCast(const Vec3& p0, const Vec3& p1, int& triangle);

private:
    void finish();
    void cellRange(const Vec3& lo, const Vec3& hi, int first[3], int last[3], bool entering = false) const;
};

} // namespace Tk3D::Physics
