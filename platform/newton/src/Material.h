// Material groups and the parameters and callbacks of every pair of groups.
#pragma once

#include "platform/newton/src/Array.h"

namespace Tk3D::Physics {

struct MaterialPair {
    int id0 = 0, id1 = 0; // the order bodies are reported in
    bool collidable = true;
    float staticFriction = 0.9f, kineticFriction = 0.5f, elasticity = 0.4f;
    void* userData = nullptr;
    NewtonContactBegin begin = nullptr;
    NewtonContactProcess process = nullptr;
    NewtonContactEnd end = nullptr;
};

// A square table of pairs, symmetric.
struct MaterialTable {
    Array<MaterialPair> pairs;
    int groupCount = 0;

    void init(const Allocator* allocator);
    int createGroup();
    bool valid(int id) const { return id >= 0 && id < groupCount; }
    MaterialPair& pair(int a, int b) { return pairs[a * groupCount + b]; }
    // Applies edit to both entries of the pair (a, b).
    template <class F>
    void edit(int a, int b, F edit)
    {
        if (!valid(a) || !valid(b))
            return;
        edit(pair(a, b));
        if (a != b)
            edit(pair(b, a));
    }
};

struct Contact;

} // namespace Tk3D::Physics

// What the material callbacks of one pair of bodies see.
struct NewtonMaterial {
    const Tk3D::Physics::MaterialPair* pair = nullptr;
    const Tk3D::Physics::Contact* contact = nullptr;
    bool swapped = false; // the pair reports the contact's bodies in the other order
};
