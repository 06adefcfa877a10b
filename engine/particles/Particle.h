// One particle of a particle system, and the vertex of the squares particles are drawn as.
#pragma once

#include <cstdint>

#include "engine/core/Math.h"

namespace Tk3D {

struct CParticle {
    CVector3f position;        // in the system's space
    CVector3f velocity;        // units per particle millisecond
    int32_t birth = 0;         // particle milliseconds
    int32_t death = 0;         // particle milliseconds
    float size = 0.0f;         // half side of the square before growing and fading
    float angle = 0.0f;        // radians at birth
    float angularSpeed = 0.0f; // radians per particle millisecond
    float depth = 0.0f;        // camera-space depth, written when drawn
    float random = 0.0f;       // 0..1, fixed at birth, handed to the shader
};
static_assert(sizeof(CParticle) == 52);

// A corner of a particle's square: position, the corner (u, v), and the particle's relative age
// (0 at birth, 1 at death) with its random value.
struct CParticleVertex {
    float x, y, z;
    float u, v;
    float age, random;
};
constexpr uint32_t kParticleVertexBytes = 28;
constexpr uint32_t kParticleQuadBytes = 4 * kParticleVertexBytes;
static_assert(sizeof(CParticleVertex) == kParticleVertexBytes);

// The random forms particles draw: a unit value in 0..1 and a signed value in about -1..1.
float unitRandom();
float signedRandom();

} // namespace Tk3D
