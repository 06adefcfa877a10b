// Collision shapes: creation, reference counts and the tree-building interface.
#include "platform/newton/src/World.h"

using namespace Tk3D::Physics;

namespace Tk3D::Physics {

// The new shape starts with the reference count of one set by its field default, and that
// reference belongs to the caller until releaseCollision gives it back. Only the tree kind gets a
// TreeShape; a sphere's tree pointer stays null, which is what the tree functions below test.
NewtonCollision* createCollision(NewtonWorld* world, ShapeKind kind)
{
    auto* c = world->allocator.create<NewtonCollision>();
    c->world = world;
    c->kind = kind;
    if (kind == ShapeKind::tree) {
        c->tree = world->allocator.create<TreeShape>();
        c->tree->init(&world->allocator);
    }
    // The list holds the pointer without raising the count, so being listed does not keep a shape
    // alive.
    world->collisions.push(c);
    return c;
}

void retainCollision(NewtonCollision* collision)
{
    if (collision)
        ++collision->refCount;
}

// Leaves world->collisions alone, so the caller has to deal with the list entry. The tree goes
// first because its pointer is read from the collision.
void freeCollision(NewtonCollision* collision)
{
    NewtonWorld* world = collision->world;
    world->allocator.destroy(collision->tree);
    world->allocator.destroy(collision);
}

void releaseCollision(NewtonCollision* collision)
{
    // Null returns before the decrement. A count of 2 drops to 1 and returns; a count of 1 drops
    // to 0 and goes on to free.
    if (!collision || --collision->refCount > 0)
        return;
    NewtonWorld* world = collision->world;
    // Unlisting comes before freeing, so the world's list never keeps a pointer to freed memory.
    // createCollision adds a shape once, so the first match is enough.
    for (int i = 0; i < world->collisions.size(); ++i)
        if (world->collisions[i] == collision) {
            world->collisions.removeAt(i);
            break;
        }
    freeCollision(collision);
}

} // namespace Tk3D::Physics

extern "C" {

NewtonCollision* NewtonCreateSphere(const NewtonWorld* world, dFloat radiusX, dFloat, dFloat,
                                    const dFloat* offsetMatrix)
{
    NewtonCollision* c = createCollision(mut(world), ShapeKind::sphere);
    c->radius = radiusX;
    // Elements 12 to 14 are the translation of the 4x4 matrix; its rotation would not change a
    // sphere. Without a matrix the offset keeps its default.
    if (offsetMatrix)
        c->offset = load3(offsetMatrix + 12);
    return c;
}

NewtonCollision* NewtonCreateTreeCollision(const NewtonWorld* world, NewtonTreeCollisionCallback userCallback)
{
    NewtonCollision* c = createCollision(mut(world), ShapeKind::tree);
    c->treeCallback = userCallback;
    return c;
}

void NewtonTreeCollisionBeginBuild(const NewtonCollision* treeCollision)
{
    // A null handle or a sphere is ignored. The handle is const, but the tree it points to is not,
    // so building needs no cast.
    if (treeCollision && treeCollision->tree)
        treeCollision->tree->beginBuild();
}

void NewtonTreeCollisionAddFace(const NewtonCollision* treeCollision, int vertexCount, const dFloat* vertexPtr,
                                int strideInBytes, int faceAttribute)
{
    if (treeCollision && treeCollision->tree)
        treeCollision->tree->addFace(vertexCount, vertexPtr, strideInBytes, faceAttribute);
}

void NewtonTreeCollisionEndBuild(const NewtonCollision* treeCollision, int optimize)
{
    if (treeCollision && treeCollision->tree)
        treeCollision->tree->endBuild(optimize != 0);
}

void NewtonTreeCollisionSerialize(const NewtonCollision* treeCollision, NewtonSerialize serializeFunction,
                                  void* serializeHandle)
{
    if (treeCollision && treeCollision->tree && serializeFunction)
        treeCollision->tree->serialize(serializeFunction, serializeHandle);
}

NewtonCollision* NewtonCreateTreeCollisionFromSerialization(const NewtonWorld* world,
                                                            NewtonTreeCollisionCallback userCallback,
                                                            NewtonDeserialize deserializeFunction,
                                                            void* serializeHandle)
{
    if (!deserializeFunction)
        return nullptr;
    NewtonCollision* c = NewtonCreateTreeCollision(world, userCallback);
    // On failure the release drops the only reference, which unlists and frees the partly read
    // shape.
    if (!c->tree->deserialize(deserializeFunction, serializeHandle)) {
        releaseCollision(c);
        return nullptr;
    }
    return c;
}

void NewtonReleaseCollision(const NewtonWorld*, const NewtonCollision* collision)
{
    releaseCollision(mut(collision));
}

} // extern "C"
