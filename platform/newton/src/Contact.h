// A contact point between two bodies, found at the start of a step.
#pragma once

#include "platform/newton/src/Math.h"

namespace Tk3D::Physics {

struct Contact {
    NewtonBody* body0 = nullptr; // an awake dynamic body
    NewtonBody* body1 = nullptr; // another body, dynamic or static
    int pair = 0;                // index of the pair of bodies (contacts of one pair are adjacent)
    Vec3 normal;                 // from body1 towards body0, unit
    Vec3 point;                  // on the surface of body1
    Vec3 r0, r1;                 // from each body's position to its contact point
    float separation = 0;        // along the normal at the start of the step; negative when overlapping
    float normalSpeed = 0;       // approach speed at the start of the step
    float tangentSpeed = 0;      // sliding speed at the start of the step
    float elasticity = 0, staticFriction = 0, kineticFriction = 0;
};

} // namespace Tk3D::Physics

struct NewtonContact; // a Contact seen through the interface
