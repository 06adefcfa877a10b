// The body interface. During a step a body's velocities live in its solver entry; the accessors
// read and write them there, so callbacks see and change the step's values.
#include "platform/newton/src/Lanes.h"
#include "platform/newton/src/World.h"

using namespace Tk3D::Physics;

namespace {

// Null outside a step, or for a body with no solver entry; callers then use the body's own fields.
// The pointer should not be kept: wakeIntoStep appends to solverBodies in mid-step, and growth
// moves the array.
SolverBody* inStep(const NewtonBody* body)
{
    NewtonWorld* world = body->world;
    return world->stepping && body->solverIndex >= 0 ? &world->solverBodies[body->solverIndex] : nullptr;
}

// Only the flag and the rest count change here. A solver entry is given by wakeIntoStep, not by
// this.
void wake(NewtonBody* body)
{
    body->frozen = false;
    body->restSteps = 0;
}

} // namespace

extern "C" {

// The body holds a reference to its collision until NewtonDestroyBody. It starts static, with
// invMass 0, and stays so until NewtonBodySetMassMatrix gives it a mass.
NewtonBody* NewtonCreateBody(const NewtonWorld* world, const NewtonCollision* collision)
{
    NewtonWorld* w = mut(world);
    auto* body = w->allocator.create<NewtonBody>();
    body->world = w;
    body->collision = mut(collision);
    retainCollision(body->collision);
    w->bodies.push(body);
    return body;
}

void NewtonDestroyBody(const NewtonWorld* world, const NewtonBody* body)
{
    NewtonWorld* w = mut(world);
    NewtonBody* b = mut(body);
    // Backwards, so that a joint leaving the list shifts only entries already looked at.
    for (int i = w->joints.size() - 1; i >= 0; --i)
        if (w->joints[i]->child == b || w->joints[i]->parent == b)
            destroyJoint(*w, w->joints[i]);
    for (int i = 0; i < w->bodies.size(); ++i)
        if (w->bodies[i] == b) {
            // Order is kept because findContacts numbers the static bodies in list order, and that
            // number picks the plane cache.
            w->bodies.removeAt(i);
            break;
        }
    releaseCollision(b->collision);
    w->allocator.destroy(b);
}

NewtonWorld* NewtonBodyGetWorld(const NewtonBody* body)
{
    return body->world;
}
NewtonCollision* NewtonBodyGetCollision(const NewtonBody* body)
{
    return body->collision;
}
void NewtonBodySetUserData(const NewtonBody* body, void* userData)
{
    mut(body)->userData = userData;
}
void* NewtonBodyGetUserData(const NewtonBody* body)
{
    return body->userData;
}

void NewtonBodySetMaterialGroupID(const NewtonBody* body, int id)
{
    // An id that is not valid leaves the group as it was, so the material pair lookups by group
    // keep working.
    if (body->world->materials.valid(id))
        mut(body)->group = id;
}

void NewtonBodySetMassMatrix(const NewtonBody* body, dFloat mass, dFloat Ixx, dFloat Iyy, dFloat Izz)
{
    NewtonBody* b = mut(body);
    const bool canMove = b->collision && b->collision->kind == ShapeKind::sphere;
    // Written as !(mass > 0) so that a NaN mass also makes the body static. Only spheres may move:
    // findContacts reads a radius from the collision of every dynamic body.
    if (!(mass > 0) || !canMove) {
        b->mass = b->invMass = 0;
        b->inertia = b->invInertia = Vec3();
        b->velocity = b->omega = Vec3();
        return;
    }
    b->mass = mass;
    b->invMass = 1.0f / mass;
    b->inertia = Vec3(Ixx, Iyy, Izz);
    // A moment of 0 gets an inverse of 0, not infinity, so torque does not turn the body about
    // that axis: moments (4, 0, 2) give (0.25, 0, 0.5).
    b->invInertia = Vec3(Ixx > 0 ? 1.0f / Ixx : 0, Iyy > 0 ? 1.0f / Iyy : 0, Izz > 0 ? 1.0f / Izz : 0);
    wake(b);
}

void NewtonBodyGetMassMatrix(const NewtonBody* body, dFloat* mass, dFloat* Ixx, dFloat* Iyy, dFloat* Izz)
{
    *mass = body->mass;
    *Ixx = body->inertia.x;
    *Iyy = body->inertia.y;
    *Izz = body->inertia.z;
}

void NewtonBodySetForceAndTorqueCallback(const NewtonBody* body, NewtonApplyForceAndTorque callback)
{
    mut(body)->forceCallback = callback;
}

// Meant for the force callback: wakeIntoStep zeroes force and torque just before calling it and
// turns them into velocity changes just after, so a value set earlier is lost to that step.
void NewtonBodySetForce(const NewtonBody* body, const dFloat* force)
{
    mut(body)->force = loadFresh3(force);
}
void NewtonBodySetTorque(const NewtonBody* body, const dFloat* torque)
{
    mut(body)->torque = loadFresh3(torque);
}

void NewtonBodySetLinearDamping(const NewtonBody* body, dFloat linearDamp)
{
    mut(body)->linearDamping = maxf(linearDamp, 0.0f);
}

void NewtonBodySetAngularDamping(const NewtonBody* body, const dFloat* angularDamp)
{
    // Clamped axis by axis: (0.5, -1, 0) becomes (0.5, 0, 0).
    mut(body)->angularDamping = maxVec(load3(angularDamp), Vec3());
}

// Velocities and the frozen flag stay as they are. The cached rows need no reset, since
// NewtonBodyGetMatrix compares the rotation they were made from.
void NewtonBodySetMatrix(const NewtonBody* body, const dFloat* matrix)
{
    NewtonBody* b = mut(body);
    fromRowMatrix(matrix, b->rotation, b->position);
}

// Writes the body's row cache although the body is const. Only the rotation is cached; the
// position is read afresh on each call and fills elements 12 to 14.
void NewtonBodyGetMatrix(const NewtonBody* body, dFloat* matrix)
{
    NewtonBody* b = mut(body);
#if defined(__SSE2__)
    // A row a store, from registers: a caller reading the matrix back right away finds each read
    // inside one store.
    __m128 rows[3];
    // The flag is tested first because a new body's rows are all zero, whatever its rotation.
    if (!b->rotationMatrixSet || !sameBits(b->rotationOfMatrix, b->rotation)) {
        Lanes::rotationRows(b->rotation, rows);
        for (int i = 0; i < 3; ++i)
            _mm_storeu_ps(b->rotationRows + 4 * i, rows[i]);
        b->rotationOfMatrix = b->rotation;
        b->rotationMatrixSet = true;
    } else {
        for (int i = 0; i < 3; ++i)
            rows[i] = _mm_loadu_ps(b->rotationRows + 4 * i);
    }
    for (int i = 0; i < 3; ++i)
        _mm_storeu_ps(matrix + 4 * i, rows[i]);
    _mm_storeu_ps(matrix + 12, _mm_setr_ps(b->position.x, b->position.y, b->position.z, 1));
#else
    if (!b->rotationMatrixSet || !sameBits(b->rotationOfMatrix, b->rotation)) {
        float m[16];
        toRowMatrix(b->rotation, Vec3(), m);
        // Only the three rotation rows are kept; the fourth, made from a zero position, is
        // dropped.
        for (int i = 0; i < 12; ++i)
            b->rotationRows[i] = m[i];
        b->rotationOfMatrix = b->rotation;
        b->rotationMatrixSet = true;
    }
    for (int i = 0; i < 12; ++i)
        matrix[i] = b->rotationRows[i];
    store3(b->position, matrix + 12);
    matrix[15] = 1;
#endif
}

// Ignored for static bodies, whose velocities thus stay at zero. A frozen body takes the value but
// is not woken.
void NewtonBodySetVelocity(const NewtonBody* body, const dFloat* velocity)
{
    if (!body->isDynamic())
        return;
    // Sets v and not v0. In the force callback that is enough, as wakeIntoStep copies v to v0 once
    // the callback returns.
    if (SolverBody* s = inStep(body))
        s->v = loadFresh3(velocity);
    else
        mut(body)->velocity = loadFresh3(velocity);
}

void NewtonBodyGetVelocity(const NewtonBody* body, dFloat* velocity)
{
    const SolverBody* s = inStep(body);
    store3(s ? s->v : body->velocity, velocity);
}

void NewtonBodySetOmega(const NewtonBody* body, const dFloat* omega)
{
    if (!body->isDynamic())
        return;
    // As with the linear velocity, wakeIntoStep copies w to w0 after the force callback.
    if (SolverBody* s = inStep(body))
        s->w = loadFresh3(omega);
    else
        mut(body)->omega = loadFresh3(omega);
}

void NewtonBodyGetOmega(const NewtonBody* body, dFloat* omega)
{
    const SolverBody* s = inStep(body);
    store3(s ? s->w : body->omega, omega);
}

void NewtonBodySetFreezeTreshold(const NewtonBody* body, dFloat freezeSpeed2, dFloat freezeOmega2, int framesCount)
{
    NewtonBody* b = mut(body);
    b->freezeSpeed2 = maxf(freezeSpeed2, 0.0f);
    b->freezeOmega2 = maxf(freezeOmega2, 0.0f);
    // At least one step: 0 or -5 becomes 1.
    b->freezeSteps = framesCount > 1 ? framesCount : 1;
}

void NewtonBodyGetFreezeTreshold(const NewtonBody* body, dFloat* freezeSpeed2, dFloat* freezeOmega2)
{
    *freezeSpeed2 = body->freezeSpeed2;
    *freezeOmega2 = body->freezeOmega2;
}

int NewtonBodyGetSleepingState(const NewtonBody* body)
{
    return body->frozen ? 1 : 0;
}

// The velocities are kept, and wakeIntoStep starts from them when a touching body wakes this one.
// A solver entry the body already has in the current step is left alone.
void NewtonWorldFreezeBody(const NewtonWorld*, const NewtonBody* body)
{
    NewtonBody* b = mut(body);
    b->frozen = true;
    b->restSteps = 0;
}

void NewtonWorldUnfreezeBody(const NewtonWorld*, const NewtonBody* body)
{
    wake(mut(body));
}

} // extern "C"
