// The simulation of a particle system: particle time, expiry, emission from the game's random
// sequence, motion with force and drag, and the bounds of the living particles. Plain data, no
// scene or device; the particle system node feeds it its parameters every frame.
//
// Contracts:
// - Particle time is nearest(localTime x timeScale), ties to even.
// - Particles stay in birth order (a ring buffer that keeps its room); only the oldest is removed, so a younger
// particle that died
//   before an older one stays (neither moved, bounded nor drawn) until it is the oldest.
// - Emission draws 8 values per particle (10 with a cone angle), in a fixed order.
// - An emission delay of 0 or less emits nothing (a description that could emit with one is
//   refused when it is read).
#pragma once

#include <climits>
#include <cstdint>

#include "engine/core/Math.h"
#include "engine/particles/ParticleQueue.h"
#include "engine/scene/Bounds.h"

namespace Tk3D {

// The emitter's parameters for one step, in the simulation's units.
struct CEmitterSettings {
    CMatrix transform;                         // emitter space to the system's space
    float halfWidth = 0.0f, halfHeight = 0.0f; // the emission rectangle
    float speed = 0.0f, speedVariation = 0.0f; // units per millisecond
    float halfCone = 0.0f;                     // radians around the emitter's +Z axis
    float sizeBase = 1.0f, sizeVariation = 0.0f;
    float rotationBase = 0.0f, rotationVariation = 0.0f;       // radians
    float rotationSpeed = 0.0f, rotationSpeedVariation = 0.0f; // radians per millisecond
    int32_t lifeBase = 0, lifeVariation = 0;                   // milliseconds
    float dampening = 0.0f;                                    // per unit of emission offset
    float delay = 0.0f;                                        // milliseconds between two emissions
    CVector3f force;                                           // units per millisecond squared
    float drag = 0.0f;                                         // per millisecond
};

class CParticleSimulation {
public:
    static constexpr CBoundingBoxf initialBounds() { return {{-1, -1, -1}, {1, 1, 1}}; }

    // Particle time for the current local time.
    int32_t now() const { return particleTime(localTime); }
    int32_t particleTime(int32_t local) const;
    // Changes the time scale so that particle time goes on without a jump: the local time is
    // rescaled (rounded to nearest, ties to even).
    void setTimeScale(float scale);
    // The state of a copy: no particles, initial bounds, nothing visible, no emission last frame.
    void restart();

    enum class Step { Running, Finished };
    // One update of `frameMs` milliseconds; `clockMs` is the engine clock's total after it.
    // Finished: emission has ended and the last particle is gone (the node leaves its parent).
    Step step(int32_t frameMs, int32_t clockMs, const CEmitterSettings& settings);

    CParticleQueue particles; // oldest first
    int32_t lastEmitClock = -1;
    int32_t nextEmit = 0;
    CBoundingBoxf bounds = initialBounds();
    uint32_t visibleCount = 0;
    int32_t localTime = 0;
    bool emitting = true;
    int32_t start = INT32_MIN;
    int32_t stop = INT32_MAX;
    float timeScale = 1.0f;

private:
    void emit(int32_t prev, int32_t now, int32_t clockMs, int32_t frameMs, const CEmitterSettings& settings);
    void move(int32_t frameMs, int32_t now, const CEmitterSettings& settings);
};

} // namespace Tk3D
