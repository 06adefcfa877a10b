// A collision shape shared by bodies: a sphere or a triangle tree, reference counted.
#pragma once

#include "platform/newton/src/TreeShape.h"

enum class ShapeKind { sphere, tree };

struct NewtonCollision {
    NewtonWorld* world = nullptr;
    ShapeKind kind = ShapeKind::sphere;
    int refCount = 1;
    // Sphere: radius and centre in body coordinates.
    float radius = 0;
    Tk3D::Physics::Vec3 offset;
    // Tree.
    Tk3D::Physics::TreeShape* tree = nullptr;
    NewtonTreeCollisionCallback treeCallback = nullptr;
};

namespace Tk3D::Physics {

NewtonCollision* createCollision(NewtonWorld* world, ShapeKind kind);
void retainCollision(NewtonCollision* collision);
void releaseCollision(NewtonCollision* collision);
// Frees the collision whatever its count (world destruction).
void freeCollision(NewtonCollision* collision);

} // namespace Tk3D::Physics
