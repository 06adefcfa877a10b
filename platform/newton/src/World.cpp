// The world's life and its step.
#include "platform/newton/src/World.h"

#include <algorithm>
#include <cmath>

using namespace Tk3D::Physics;

namespace Tk3D::Physics {

namespace {

// Hands out the address of the world's own allocator, which NewtonCreate fills in before calling
// this.
void initArrays(NewtonWorld& w)
{
    const Allocator* a = &w.allocator;
    w.bodies.setAllocator(a);
    w.joints.setAllocator(a);
    w.collisions.setAllocator(a);
    w.materials.init(a);
    w.solverBodies.setAllocator(a);
    w.contacts.setAllocator(a);
    w.constraints.setAllocator(a);
    w.rows.setAllocator(a);
    w.partners.setAllocator(a);
    w.partnerZ.setAllocator(a);
    w.staticBodies.setAllocator(a);
    w.candidates.setAllocator(a);
    w.islandOf.setAllocator(a);
    w.islandStart.setAllocator(a);
    w.islandConstraints.setAllocator(a);
    w.islandRows.setAllocator(a);
    w.islandRowStart.setAllocator(a);
    w.islandCursor.setAllocator(a);
    w.islandBodies.setAllocator(a);
    w.islandBodyStart.setAllocator(a);
}

// Runs one step of length dt. The solver bodies exist only within it, and the order matters:
// integrateAndFreeze uses the contacts, impact times and island lists of the stages before it.
void step(NewtonWorld& world, float dt)
{
    world.timestep = dt;
    // Makes NewtonUpdate return at once if a callback calls it during the step.
    world.stepping = true;
    world.solverBodies.clear();
    // Room for all bodies, not just the awake ones, because findContacts can wake frozen bodies
    // into the step.
    world.solverBodies.reserve(world.bodies.size());
    for (NewtonBody* body : world.bodies)
        if (body->isDynamic() && !body->frozen)
            wakeIntoStep(world, *body, dt);
    findContacts(world, dt);
    reportContacts(world);
    resolveImpacts(world, dt);
    solveConstraints(world, dt);
    integrateAndFreeze(world, dt);
    // The indices point into the array cleared next; -1 marks a body as not part of a step.
    for (SolverBody& s : world.solverBodies)
        s.body->solverIndex = -1;
    world.solverBodies.clear();
    world.stepping = false;
}

} // namespace

// Moves the bodies first, then corrects overlaps, then freezes, so the correction works on the
// distances actually moved.
void integrateAndFreeze(NewtonWorld& world, float dt)
{
    for (SolverBody& s : world.solverBodies) {
        NewtonBody& body = *s.body;
        // Before its first impact a body moves with its velocity from the start of the step.
        const float before = s.impactTime > 0 ? s.impactTime : 0.0f;
        // With dt 0.01, v0 100, v -50 and an impact at 0.004, the body moves 0.4 forward and 0.3
        // back, 0.1 in total. Without an impact the time is -1, before is 0 and v covers the whole
        // step.
        s.displacement = s.v0 * before + s.v * (dt - before);
        body.position += s.displacement;
        body.rotation = integrate(body.rotation, s.w, dt);
        body.velocity = s.v;
        body.omega = s.w;
    }

    // Overlaps left by the step are pushed apart along their normals; velocities stay.
    for (int pass = 0; pass < 2; ++pass)
        for (const Contact& c : world.contacts) {
            // body0 must be part of the step; body1 may be outside it, and then counts as
            // immovable.
            SolverBody& a = world.solverBodies[c.body0->solverIndex];
            SolverBody* b = c.body1->solverIndex >= 0 ? &world.solverBodies[c.body1->solverIndex] : nullptr;
            const Vec3 moved = b ? a.displacement - b->displacement : a.displacement;
            // The contact's separation is brought up to date with the relative motion along the
            // normal, which points the way body0 must move to get clear.
            const float separation = c.separation + dot(moved, c.normal);
            if (separation >= -kContactSlop)
                continue;
            const float wa = a.invMass, wb = b ? b->invMass : 0.0f;
            // Only the depth beyond kContactSlop is removed, shared by inverse mass: with 1 and 3,
            // the first body takes a quarter and the second three quarters.
            const Vec3 push = c.normal * ((-separation - kContactSlop) / (wa + wb));
            a.body->position += push * wa;
            // The displacement follows the position, so later contacts and the second pass see
            // this correction.
            a.displacement += push * wa;
            if (b) {
                b->body->position -= push * wb;
                b->displacement -= push * wb;
            }
        }

    // Freezing, island by island.
    for (SolverBody& s : world.solverBodies) {
        const NewtonBody& body = *s.body;
        const bool resting = s.v.lengthSquared() < body.freezeSpeed2 && s.w.lengthSquared() < body.freezeOmega2;
        // One fast step starts the count again. The cap stops it overflowing for a body that rests
        // for very long without being frozen.
        s.body->restSteps = resting ? std::min(body.restSteps + 1, 1 << 30) : 0;
    }
    // The list holds one start more than there are islands; when it is empty this is -1 and the
    // loop does not run.
    const int islands = world.islandBodyStart.size() - 1;
    for (int island = 0; island < islands; ++island) {
        const int first = world.islandBodyStart[island], last = world.islandBodyStart[island + 1];
        bool still = true;
        for (int k = first; k < last && still; ++k) {
            const NewtonBody& body = *world.solverBodies[world.islandBodies[k]].body;
            // One body that has not rested long enough keeps its whole island awake, so a pile
            // never freezes in part here.
            still = body.restSteps >= body.freezeSteps;
        }
        if (!still)
            continue;
        for (int k = first; k < last; ++k) {
            NewtonBody& body = *world.solverBodies[world.islandBodies[k]].body;
            body.frozen = true;
            body.velocity = body.omega = Vec3();
        }
    }

    // Bodies that leave the world's box stop there.
    for (SolverBody& s : world.solverBodies) {
        NewtonBody& body = *s.body;
        const Vec3& p = body.position;
        if (p.x < world.worldMin.x || p.y < world.worldMin.y || p.z < world.worldMin.z || p.x > world.worldMax.x ||
            p.y > world.worldMax.y || p.z > world.worldMax.z) {
            // Frozen whatever its island does. The position is not moved back inside; a body
            // exactly on the boundary still counts as inside.
            body.frozen = true;
            body.velocity = body.omega = Vec3();
        }
    }
}

} // namespace Tk3D::Physics

extern "C" {

NewtonWorld* NewtonCreate(NewtonAllocMemory allocFunction, NewtonFreeMemory freeFunction)
{
    Allocator allocator{allocFunction, freeFunction};
    // The world lives in memory from the caller's allocator, so NewtonDestroy has to run the
    // destructor and release it by hand.
    auto* world = new (allocator.allocate(sizeof(NewtonWorld))) NewtonWorld();
    world->allocator = allocator;
    initArrays(*world);
    return world;
}

void NewtonDestroyAllBodies(const NewtonWorld* world)
{
    NewtonWorld* w = mut(world);
    // Ends because NewtonDestroyBody takes the body out of the list; working from the back leaves
    // the order of the others alone.
    while (!w->bodies.empty())
        NewtonDestroyBody(w, w->bodies.back());
}

// Joints go before the bodies they connect, and collisions last, once no body is left to use them.
void NewtonDestroy(const NewtonWorld* world)
{
    NewtonWorld* w = mut(world);
    while (!w->joints.empty())
        destroyJoint(*w, w->joints.back());
    NewtonDestroyAllBodies(w);
    for (NewtonCollision* c : w->collisions)
        freeCollision(c);
    w->collisions.clear();
    // Copied out, since the world's own allocator is gone after the destructor but is still needed
    // to release the memory.
    const Allocator allocator = w->allocator;
    w->~NewtonWorld();
    allocator.release(w);
}

void NewtonSetWorldSize(const NewtonWorld* world, const dFloat* minPoint, const dFloat* maxPoint)
{
    mut(world)->worldMin = load3(minPoint);
    mut(world)->worldMax = load3(maxPoint);
}

void NewtonSetPlatformArchitecture(const NewtonWorld* world, int mode)
{
    mut(world)->architecture = mode;
}
void NewtonSetSolverModel(const NewtonWorld* world, int model)
{
    mut(world)->solverModel = model > 0 ? model : 0;
}
void NewtonSetFrictionModel(const NewtonWorld* world, int model)
{
    mut(world)->frictionModel = model;
}
void NewtonSetMinimumFrameRate(const NewtonWorld* world, dFloat frameRate)
{
    // Zero or less is stored as 0, which turns off the splitting in NewtonUpdate.
    mut(world)->minimumFrameRate = frameRate > 0 ? frameRate : 0;
}

// Splits a long timestep into equal steps no longer than the minimum frame rate allows. At 60, a
// timestep of 0.04 is 2.4 times the longest step, so it runs as 3 steps of about 0.0133.
void NewtonUpdate(const NewtonWorld* world, dFloat timestep)
{
    NewtonWorld& w = *mut(world);
    // The negated test turns away NaN as well as zero and negative times.
    if (!(timestep > 0) || w.stepping)
        return;
    int steps = 1;
    if (w.minimumFrameRate > 0) {
        const float maxStep = 1.0f / w.minimumFrameRate;
        if (timestep > maxStep)
            steps = static_cast<int>(std::ceil(timestep / maxStep));
    }
    const float dt = timestep / static_cast<float>(steps);
    for (int i = 0; i < steps; ++i)
        step(w, dt);
}

dFloat NewtonGetTimeStep(const NewtonWorld* world)
{
    return world->timestep;
}

} // extern "C"
