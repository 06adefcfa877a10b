// Small helpers shared by the physics tests.
#pragma once

#include "platform/newton/tests/PoolTable.h"

#include <cmath>

namespace Tk3D::Physics::Testing {

// A flat floor of two triangles at y = 0 and nothing else.
inline TableMesh floorMesh(float half = 900)
{
    TableMesh mesh;
    const float tris[18] = {-half, 0, -half, -half, 0, half, half, 0, half,
                            -half, 0, -half, half,  0, half, half, 0, -half};
    mesh.cloth.assign(tris, tris + 18);
    return mesh;
}

struct State {
    float position[3];
    float velocity[3];
    float omega[3];
};

inline State stateOf(const NewtonBody* body)
{
    State s;
    float m[16];
    NewtonBodyGetMatrix(body, m);
    s.position[0] = m[12];
    s.position[1] = m[13];
    s.position[2] = m[14];
    NewtonBodyGetVelocity(body, s.velocity);
    NewtonBodyGetOmega(body, s.omega);
    return s;
}

inline float length3(const float* v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Steps with a fixed step until the predicate holds or the time runs out; returns the time taken.
template <class F>
float stepUntil(NewtonWorld* world, float limit, F done, float dt = 0.005f)
{
    float t = 0;
    while (t < limit && !done()) {
        NewtonUpdate(world, dt);
        t += dt;
    }
    return t;
}

} // namespace Tk3D::Physics::Testing
