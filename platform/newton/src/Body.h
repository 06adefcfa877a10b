// A rigid body: its state, its mass, its callbacks and what the step keeps of it.
#pragma once

#include "platform/newton/src/Math.h"
#include "platform/newton/src/PlaneCache.h"

struct NewtonBody {
    NewtonWorld* world = nullptr;
    NewtonCollision* collision = nullptr;
    void* userData = nullptr;
    int group = 0;

    // Mass: static when invMass is 0.
    float mass = 0, invMass = 0;
    Tk3D::Physics::Vec3 inertia, invInertia; // principal moments about the local axes

    Tk3D::Physics::Vec3 position;
    Tk3D::Physics::Quat rotation;
    Tk3D::Physics::Vec3 velocity, omega;
    Tk3D::Physics::Vec3 force, torque; // of the step in progress
    float linearDamping = 0;
    Tk3D::Physics::Vec3 angularDamping;
    NewtonApplyForceAndTorque forceCallback = nullptr;

    // Freezing.
    float freezeSpeed2 = 0.25f, freezeOmega2 = 0.0625f;
    int freezeSteps = 10;
    int restSteps = 0;
    bool frozen = false;

    // The step's index of the body among the awake bodies, -1 when it takes no part.
    int solverIndex = -1;

    // Per static tree body of the world, in order (the first kPlaneCaches).
    Tk3D::Physics::PlaneCache planeCaches[Tk3D::Physics::kPlaneCaches];

    // The rotation's rows of the matrix last handed out (three rows of four floats), and the
    // rotation they are of (a resting body's stay).
    float rotationRows[12] = {};
    Tk3D::Physics::Quat rotationOfMatrix;
    bool rotationMatrixSet = false;

    bool isDynamic() const { return invMass > 0; }
};

namespace Tk3D::Physics {

// World-space centre of a sphere body.
inline Vec3 sphereCentre(const NewtonBody& body, const Vec3& offset)
{
    return offset == Vec3() ? body.position : body.position + rotationOf(body.rotation) * offset;
}

} // namespace Tk3D::Physics
