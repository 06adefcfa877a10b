// A user joint: its bodies and callback; the rows it adds live in the world's row array for the step.
#pragma once

#include "platform/newton/src/Math.h"

struct NewtonJoint {
    NewtonWorld* world = nullptr;
    NewtonBody* child = nullptr;
    NewtonBody* parent = nullptr;
    int maxDOF = 0;
    NewtonUserBilateralCallBack callback = nullptr;
    NewtonConstraintDestructor destructor = nullptr;
    void* userData = nullptr;
    // Rows added by the callback of the step in progress.
    int firstRow = 0, rowCount = 0;
};

namespace Tk3D::Physics {

// One row of a joint: a constraint on J v with bounds on its impulse.
struct JointRow {
    int a = -1, b = -1;      // solver bodies, -1 for none
    Vec3 angularA, angularB; // Jacobian (angular rows only)
    float relativeAngle = 0;
    float acceleration = 0;
    bool accelerationSet = false;
    float minForce = -1e30f, maxForce = 1e30f;
    // Solver data.
    Vec3 impulseA, impulseB; // I^-1 J^T of each body
    float mass = 0;          // 1 / (J M^-1 J^T)
    float target = 0;        // J v after the step
    float lo = 0, hi = 0;    // impulse bounds
    float lambda = 0;
};

} // namespace Tk3D::Physics
