// What a body remembers of a tree between steps: a stretch of the tree's columns around it whose
// triangles all lie in one plane (or that holds none), and the last triangle of that plane it was
// over. While its query box stays inside the stretch, the contact search needs neither the grid nor
// the cells' planes; see PlanarContact.cpp.
#pragma once

namespace Tk3D::Physics {

struct PlaneCache {
    unsigned tree = 0; // the tree's serial; 0: nothing remembered
    int plane = -1;    // as TreeShape::cellPlane (kNoTriangles for a stretch without triangles)
    int triangle = -1; // of the plane, under the body when last looked at; -1: none
    float minX = 0, minZ = 0, maxX = 0, maxZ = 0; // query boxes inside visit only the stretch's cells
};

// Tree collisions a body remembers (the table's three parts).
constexpr int kPlaneCaches = 3;

} // namespace Tk3D::Physics
