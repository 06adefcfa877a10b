// The squares a particle system draws: the camera's axes in the system's space, the living
// particles gathered and sorted farthest first, and four vertices per particle that face the
// camera, grow, fade and turn. Writes into any memory (the shared dynamic vertex buffer when
// drawing); allocates nothing once the scratch array has grown.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/particles/Particle.h"
#include "engine/particles/ParticleQueue.h"

namespace Tk3D {

struct CParticleCamera {
    CVector3f right{1, 0, 0}, up{0, 1, 0}, view{0, 0, 1};
    CVector3f depthAxis{0, 0, 1}; // camera-space z of p: p . depthAxis + depthOffset
    float depthOffset = 0.0f;

    // From the system's to-camera matrix (row vectors); null: the system is in camera space.
    static CParticleCamera fromToCamera(const CMatrix* toCamera);
    float depthOf(const CVector3f& p) const { return p.dot(depthAxis) + depthOffset; }
};

// How many particles one block of quads may hold in a vertex buffer of `bufferBytes`.
constexpr uint32_t particlesPerBlock(uint32_t bufferBytes)
{
    return bufferBytes / kParticleQuadBytes;
}

// The array of particle references that every particle system's draw shares; it keeps its capacity.
std::vector<CParticle*>& particleScratch();

// Gathers the particles living at `now` (death after it) into `out` (emptied first), oldest
// first, writes each one's depth, and sorts them farthest first.
void gatherFarthestFirst(CParticleQueue& particles, int32_t now, const CParticleCamera& camera,
                         std::vector<CParticle*>& out);

// Growing and fading of the system ("GrowTime", "FadeTime" in milliseconds; 0 turns one off).
struct CParticleSizing {
    int32_t growTime = 0;
    int32_t fadeTime = 0;
};

// Writes four vertices per particle, in the given order, to `out` (room for count x 4).
void writeParticleQuads(CParticle* const* particles, uint32_t count, int32_t now, const CParticleSizing& sizing,
                        const CParticleCamera& camera, CParticleVertex* out);

} // namespace Tk3D
