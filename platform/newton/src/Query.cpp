// Queries outside the step: ray casts against one collision or the whole world, and the contacts of
// two placed collisions.
#include "platform/newton/src/Collide.h"
#include "platform/newton/src/Geometry.h"

#include <algorithm>
#include <cmath>

using namespace Tk3D::Physics;

namespace {

// A rotation followed by a shift. toLocal undoes toWorld by multiplying with the transpose, which
// is the inverse only while the matrix is a pure rotation; a scaled or sheared matrix would not
// come back to the same point.
struct Placement {
    Mat33 rotation;
    Vec3 position;
    Vec3 toLocal(const Vec3& p) const
    {
        // The shift is taken off before turning back, the reverse of toWorld's order.
        const Vec3 d = p - position;
        return {rotation.r0.x * d.x + rotation.r1.x * d.y + rotation.r2.x * d.z,
                rotation.r0.y * d.x + rotation.r1.y * d.y + rotation.r2.y * d.z,
                rotation.r0.z * d.x + rotation.r1.z * d.y + rotation.r2.z * d.z};
    }
    Vec3 toWorld(const Vec3& p) const { return rotation * p + position; }
};

Placement placementOf(const float* matrix)
{
    Placement p;
    // A null matrix means an unrotated placement, so callers may leave it out.
    if (!matrix) {
        p.rotation = diagonal(1);
        return p;
    }
    Quat q;
    fromRowMatrix(matrix, q, p.position);
    p.rotation = rotationOf(q);
    return p;
}

// Ray in the collision's coordinates: fraction, normal facing the ray's start, attribute.
float rayCastShape(const NewtonCollision& c, const Vec3& p0, const Vec3& p1, Vec3& normal, int& attribute)
{
    // The direction keeps its full length, so a hit's t is a fraction of the segment: 0.5 is
    // halfway from p0 to p1, and anything above 1 lies beyond its end.
    const Vec3 d = p1 - p0;
    attribute = 0;
    if (c.kind == ShapeKind::sphere) {
        const float t = raySphere(p0, d, c.offset, c.radius);
        // On a miss the normal is left as it was, so callers must look at t before reading it.
        if (t <= 1)
            normal = ((p0 + d * t) - c.offset).normalized();
        return t;
    }
    // Every kind other than a sphere is taken to have a tree.
    int triangle = -1;
    const float t = c.tree->rayCast(p0, p1, triangle);
    if (t <= 1 && triangle >= 0) {
        const Triangle& tri = c.tree->triangles[triangle];
        // A ray running along the triangle's normal reaches it from behind, so the normal is
        // turned round: with normal (0, 1, 0) and d = (0, 2, 0) the dot product is 2 and (0, -1,
        // 0) is given.
        normal = dot(tri.normal, d) > 0 ? -tri.normal : tri.normal;
        attribute = tri.attribute;
    }
    return t;
}

} // namespace

extern "C" {

dFloat NewtonCollisionRayCast(const NewtonCollision* collision, const dFloat* p0, const dFloat* p1, dFloat* normal,
                              int* attribute)
{
    Vec3 n;
    int attr = 0;
    const float t = rayCastShape(*collision, load3(p0), load3(p1), n, attr);
    // A miss returns before the outputs are touched, so the caller's normal and attribute keep
    // their old values.
    if (t > 1)
        return kNoHit;
    if (normal)
        store3(n, normal);
    if (attribute)
        *attribute = attr;
    return t;
}

void NewtonWorldRayCast(const NewtonWorld* world, const dFloat* p0, const dFloat* p1,
                        NewtonWorldRayFilterCallback filter, void* userData, NewtonWorldRayPrefilterCallback prefilter)
{
    if (!filter)
        return;
    const Vec3 a = load3(p0), b = load3(p1);
    // The filter's return value becomes the new limit. Bodies come in list order, not by distance:
    // if the first is hit at 0.6 and the filter returns 0.6, a later hit at 0.8 is skipped but one
    // at 0.3 is still reported.
    float limit = 1;
    for (NewtonBody* body : world->bodies) {
        if (!body->collision || (prefilter && !prefilter(body, body->collision, userData)))
            continue;
        Placement place;
        place.rotation = rotationOf(body->rotation);
        place.position = body->position;
        Vec3 n;
        int attribute = 0;
        // Moving both ends rigidly keeps the proportions of the segment, so the local fraction is
        // also the world one.
        const float t = rayCastShape(*body->collision, place.toLocal(a), place.toLocal(b), n, attribute);
        if (t > limit)
            continue;
        float worldNormal[3];
        store3(place.rotation * n, worldNormal);
        limit = filter(body, worldNormal, attribute, userData, t);
        // A limit of zero or less ends the cast for the remaining bodies too.
        if (limit <= 0)
            break;
    }
}

int NewtonCollisionCollide(const NewtonWorld* world, int maxSize, const NewtonCollision* collisionA,
                           const dFloat* matrixA, const NewtonCollision* collisionB, const dFloat* matrixB,
                           dFloat* contacts, dFloat* normals, dFloat* penetration)
{
    if (maxSize <= 0 || !collisionA || !collisionB)
        return 0;
    // Make the sphere the first shape; flip normals back at the end.
    bool flipped = false;
    // Each matrix has to be swapped along with its collision. Two collisions without a sphere give
    // no contacts.
    if (collisionA->kind != ShapeKind::sphere) {
        std::swap(collisionA, collisionB);
        std::swap(matrixA, matrixB);
        flipped = true;
    }
    if (collisionA->kind != ShapeKind::sphere)
        return 0;
    const Placement pa = placementOf(matrixA), pb = placementOf(matrixB);
    const Vec3 centre = pa.toWorld(collisionA->offset);
    const float radius = collisionA->radius;
    int count = 0;
    // Writes at the current count without checking maxSize; the sphere pair emits once, and the
    // tree loop tests the room first.
    auto emit = [&](const Vec3& point, const Vec3& normal, float depth) {
        store3(point, contacts + 3 * count);
        store3(flipped ? -normal : normal, normals + 3 * count);
        penetration[count] = depth;
        ++count;
    };
    if (collisionB->kind == ShapeKind::sphere) {
        const Vec3 other = pb.toWorld(collisionB->offset);
        const Vec3 d = centre - other;
        const float dist = d.length();
        // Spheres that just touch give no contact. With radii 1 and 1 and centres 1.5 apart, the
        // depth is 0.5 and the point lies on the second sphere's surface. Coinciding centres have
        // no direction, so the y axis stands in and a division by zero is avoided.
        if (dist < radius + collisionB->radius) {
            const Vec3 n = dist > 0 ? d / dist : Vec3(0, 1, 0);
            emit(other + n * collisionB->radius, n, radius + collisionB->radius - dist);
        }
        return count;
    }
    const Vec3 c = pb.toLocal(centre);
    Found found[kMaxContactsPerPair];
    const int n = sphereTree(*collisionB->tree, c, Vec3(), radius, 0, 0, mut(world)->candidates, found,
                             kMaxContactsPerPair);
    // Results with a gap are dropped without using up room, so every depth written is positive.
    for (int k = 0; k < n && count < maxSize; ++k)
        if (found[k].separation < 0)
            emit(pb.toWorld(found[k].point), pb.rotation * found[k].normal, -found[k].separation);
    return count;
}

} // extern "C"
