// Contact generation between a sphere and the other shapes, shared by the step and the queries.
#pragma once

#include "platform/newton/src/World.h"

namespace Tk3D::Physics {

// A contact found for a sphere, in the other shape's coordinates.
struct Found {
    Vec3 normal;             // from the other shape towards the sphere
    Vec3 point;              // on the other shape
    float separation = 0;    // along the normal at the start; negative when overlapping
    float timeOfImpact = -1; // when the sphere, moving with its velocity, first touches; -1: not in time
    int face = -1;           // triangle's face, -1 for a sphere
    Vec3 planeNormal;        // the triangle's plane
    float planeOffset = 0;
};

// A sphere at d0 moving with v for dt against a sphere at the origin; radius is the sum of both
// radii. False when they are farther apart than reach.
bool sphereSphere(const Vec3& d0, const Vec3& v, float radius, float dt, float reach, Found& out);

// A sphere (centre c, velocity v, radius) against a tree, all in the tree's coordinates: the
// contacts within reach of the sphere's surface, one per surface (coplanar faces merge, and a face
// contact hides the edges of its plane's other faces), at most max. scratch is a work array. With
// anyFace, a contact on a plane may name any face of the plane under the sphere (the contacts are
// otherwise the same), which lets a sphere over flat cells skip the search triangle by triangle;
// cache then holds what the sphere's body remembers of the tree between calls.
int sphereTree(TreeShape& tree, const Vec3& c, const Vec3& v, float radius, float dt, float reach, Array<int>& scratch,
               Found* out, int max, bool anyFace = false, PlaneCache* cache = nullptr);

// The contacts (0 or 1) of a sphere centred at c whose query box is [lo, hi] with a tree when every
// triangle of the cells the box visits lies in one plane, as sphereTree finds them; -1 when the
// cells alone cannot tell (PlanarContact.cpp). cache: what the sphere's body remembers of the tree.
int sphereOnOnePlane(const TreeShape& tree, const Vec3& c, const Vec3& lo, const Vec3& hi, float radius, float reach,
                     Found* out, PlaneCache* cache);

// The contact of a sphere (centre c, radius) with the face of `tri` it projects onto, at
// planeDistance from the face's plane.
inline Found faceContact(const Triangle& tri, const Vec3& c, float planeDistance, float radius)
{
    Found f;
    f.normal = tri.normal * (planeDistance >= 0 ? 1.0f : -1.0f);
    f.point = c - tri.normal * planeDistance;
    f.separation = std::fabs(planeDistance) - radius;
    f.timeOfImpact = f.separation <= 0 ? 0.0f : -1.0f;
    f.face = tri.face;
    f.planeNormal = tri.normal;
    f.planeOffset = tri.offset;
    return f;
}

// Whether a found contact takes part in a step: touching, or closing within it.
inline bool accepted(const Found& f)
{
    return f.timeOfImpact >= 0 || f.separation <= kContactSlop;
}

} // namespace Tk3D::Physics
