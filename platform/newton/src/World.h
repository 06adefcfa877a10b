// The world: its bodies, joints, collisions and materials, its settings, and the plain arrays the
// step works in (kept between steps, so a step allocates nothing once the scene has been stepped).
#pragma once

#include "platform/newton/ContactTolerance.h"
#include "platform/newton/src/Array.h"
#include "platform/newton/src/Body.h"
#include "platform/newton/src/Collision.h"
#include "platform/newton/src/Contact.h"
#include "platform/newton/src/Joint.h"
#include "platform/newton/src/Material.h"

namespace Tk3D::Physics {

// Tuning of the contact model, in the world's units (the game's are centimetres and seconds); its
// tolerance kContactSlop is in ContactTolerance.h.
constexpr float kImpactSpeed = 0.5f;      // slower approaches are resting contacts without restitution
constexpr float kSlipSpeed = 0.5f;        // faster sliding uses kinetic friction
constexpr float kSolverTolerance = 1e-3f; // velocity change at which the solver has converged
constexpr int kExactSolverPasses = 64;
constexpr int kElasticImpactPasses = 32;
constexpr int kInelasticImpactPasses = 16;
constexpr int kMaxContactsPerPair = 8;

// An awake dynamic body as the step sees it.
struct SolverBody {
    NewtonBody* body = nullptr;
    Vec3 v, w;   // velocities being solved
    Vec3 v0, w0; // at the start of the step
    Vec3 dv, dw; // from the step's forces
    float invMass = 0;
    Mat33 invInertia;
    Vec3 centre; // of its sphere
    float radius = 0;
    float sweep = 0;       // how far its surface may move in the step
    float impactTime = -1; // time of its first impact in the step
    Vec3 displacement;     // moved this step
};

// A dynamic body as the step's contact search sees it from the other bodies: kept side by side, so
// that the test of every pair's distance reads one array.
struct Partner {
    Vec3 centre;          // of its sphere
    float radius = 0;     // of its sphere
    float sweep = 0;      // its solver body's while awake, else kContactSlop
    int solverIndex = -1; // as the body's
    NewtonBody* body = nullptr;
};

// A static body as the step's contact search sees it.
struct StaticBody {
    NewtonBody* body = nullptr;
    Mat33 rotation;
    bool rotated = false;
};

// The solver's form of a contact: a normal row and a two-dimensional friction row.
struct ContactConstraint {
    int a = -1, b = -1;
    Vec3 n, t0, t1;
    Vec3 angA[3], angB[3]; // r x direction, for n, t0, t1
    Vec3 impA[3], impB[3]; // I^-1 (r x direction)
    float invMassA = 0, invMassB = 0;
    float mass[3] = {0, 0, 0};
    float targetN = 0;
    float friction = 0;
    float lambda[3] = {0, 0, 0};
};

} // namespace Tk3D::Physics

struct NewtonWorld {
    Tk3D::Physics::Allocator allocator;
    Tk3D::Physics::Array<NewtonBody*> bodies;  // in creation order
    Tk3D::Physics::Array<NewtonJoint*> joints; // in creation order
    Tk3D::Physics::Array<NewtonCollision*> collisions;
    Tk3D::Physics::MaterialTable materials;
    NewtonMaterial material;

    Tk3D::Physics::Vec3 worldMin{-1000, -1000, -1000}, worldMax{1000, 1000, 1000};
    int architecture = 0;
    int solverModel = 0;
    int frictionModel = 0;
    float minimumFrameRate = 60;
    float timestep = 0;
    bool stepping = false;
    NewtonJoint* submittingJoint = nullptr;

    // The step's arrays.
    Tk3D::Physics::Array<Tk3D::Physics::SolverBody> solverBodies;
    Tk3D::Physics::Array<Tk3D::Physics::Contact> contacts;
    Tk3D::Physics::Array<Tk3D::Physics::ContactConstraint> constraints;
    Tk3D::Physics::Array<Tk3D::Physics::JointRow> rows;
    Tk3D::Physics::Array<Tk3D::Physics::Partner> partners;
    Tk3D::Physics::Array<float> partnerZ; // the partners' centres' z, padded to whole groups of four
    Tk3D::Physics::Array<Tk3D::Physics::StaticBody> staticBodies;
    Tk3D::Physics::Array<int> candidates;
    Tk3D::Physics::Array<int> islandOf; // island of each solver body; the lists below per island
    Tk3D::Physics::Array<int> islandStart;
    Tk3D::Physics::Array<int> islandConstraints;
    Tk3D::Physics::Array<int> islandRows;
    Tk3D::Physics::Array<int> islandRowStart;
    Tk3D::Physics::Array<int> islandCursor;
    Tk3D::Physics::Array<int> islandBodies;
    Tk3D::Physics::Array<int> islandBodyStart;
};

namespace Tk3D::Physics {

inline NewtonWorld* mut(const NewtonWorld* w)
{
    return const_cast<NewtonWorld*>(w);
}
inline NewtonBody* mut(const NewtonBody* b)
{
    return const_cast<NewtonBody*>(b);
}
inline NewtonCollision* mut(const NewtonCollision* c)
{
    return const_cast<NewtonCollision*>(c);
}
inline NewtonJoint* mut(const NewtonJoint* j)
{
    return const_cast<NewtonJoint*>(j);
}

// Steps of NewtonUpdate, in order (World.cpp runs them).
// Makes a frozen or not yet stepped body part of the step: calls its force callback. Returns its index.
int wakeIntoStep(NewtonWorld& world, NewtonBody& body, float dt);
// Broad and narrow phase for every body of the step, waking the frozen bodies they touch.
void findContacts(NewtonWorld& world, float dt);
// Material callbacks per pair of bodies; drops what they reject.
void reportContacts(NewtonWorld& world);
// Impacts pair by pair with restitution and friction.
void resolveImpacts(NewtonWorld& world, float dt);
// Joint callbacks, then the resting contacts and joint rows, island by island.
void solveConstraints(NewtonWorld& world, float dt);
// The rows r0..r1 and contacts c0..c1 (island lists) of a solver body alone in its island: the same
// passes and results as solveConstraints' own, with the body's velocities kept at hand (LoneBody.cpp,
// where SSE2 is at hand).
void solveLoneBody(NewtonWorld& world, int body, int r0, int r1, int c0, int c1, int maxPasses);
// Positions and rotations, overlap correction, freezing, the world's bounds.
void integrateAndFreeze(NewtonWorld& world, float dt);

// Destroys a joint, calling its destructor.
void destroyJoint(NewtonWorld& world, NewtonJoint* joint);

} // namespace Tk3D::Physics
