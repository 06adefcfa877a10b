/*
 * Advances one particle system through time. Each step moves the local clock on, drops expired
 * particles from the front of the queue, creates those that have fallen due, then moves the living
 * ones and rebuilds the bounds. Emission remembers where it left off through nextEmit and
 * lastEmitClock, so the spacing of births carries over only between steps whose clock totals
 * follow on from each other. Positions and velocities are turned from emitter space into the
 * system's space once, at birth.
 */
#include "engine/particles/ParticleSimulation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/core/Random.h"

namespace Tk3D {

namespace {

constexpr float kPi = 3.14159265358979f;

int32_t nearest(float x)
{
    return int32_t(std::lrint(x));
}

} // namespace

float unitRandom()
{
    return float(nextRandom()) * (1.0f / 32767.0f);
}

float signedRandom()
{
    return float(nextRandom() - 16383) * (2.0f / 32767.0f);
}

int32_t CParticleSimulation::particleTime(int32_t local) const
{
    return nearest(float(local) * timeScale);
}

void CParticleSimulation::setTimeScale(float scale)
{
    // Must use the old scale before it is replaced: 1000 ms at scale 1 becomes 500 at scale 2, and
    // 500 x 2 is still 1000.
    localTime = nearest(float(localTime) * (timeScale / scale));
    timeScale = scale;
}

void CParticleSimulation::restart()
{
    particles.clear();
    bounds = initialBounds();
    visibleCount = 0;
    lastEmitClock = -1;
}

CParticleSimulation::Step CParticleSimulation::step(int32_t frameMs, int32_t clockMs, const CEmitterSettings& settings)
{
    const int32_t prev = now();
    localTime += frameMs;
    const int32_t current = now();

    while (!particles.empty() && particles.front().death <= current)
        particles.pop_front();
    // Tests the time before this frame, so the frame that crosses stop still emits up to it.
    if (prev >= stop)
        emitting = false;
    if (!emitting && particles.empty())
        return Step::Finished;

    if (current >= start)
        emit(prev, current, clockMs, frameMs, settings);
    if (particles.empty())
        visibleCount = 0;
    else
        move(frameMs, current, settings);
    return Step::Running;
}

void CParticleSimulation::emit(int32_t prev, int32_t current, int32_t clockMs, int32_t frameMs,
                               const CEmitterSettings& s)
{
    // With a delay of 10, a frame from 0 to 16 gives births at 0 and 10 and leaves nextEmit at 20
    // for the next frame.
    if (lastEmitClock != clockMs - frameMs)
        nextEmit = prev; // no emission last frame: missed frames are not made up
    if (!emitting)
        return;
    if (nextEmit >= stop) {
        emitting = false;
        return;
    }

    const int32_t end = std::min(stop, current);
    float t = float(nextEmit);
    while (s.delay > 0.0f && t < float(end)) {
        CParticle& p = particles.emplace_back();
        p.random = unitRandom();
        p.position.x = signedRandom() * s.halfWidth;
        p.position.y = signedRandom() * s.halfHeight;
        p.position.z = 0.0f;
        p.velocity = CVector3f(0.0f, 0.0f, s.speed + signedRandom() * s.speedVariation);
        // Tilts away from +Z first and spins around Z second; the other way round, the spin would
        // leave a vector along Z unchanged.
        if (s.halfCone != 0.0f) {
            const float aroundY = signedRandom() * s.halfCone;
            const float aroundZ = signedRandom() * kPi;
            p.velocity = CMatrix::rotationZ(aroundZ).transformNormal(
                CMatrix::rotationY(aroundY).transformNormal(p.velocity));
        }
        if (s.dampening != 0.0f)
            p.velocity *= 1.0f - s.dampening * std::max(std::fabs(p.position.x), std::fabs(p.position.y));
        p.velocity = s.transform.transformNormal(p.velocity);
        p.position = s.transform.transformCoord(p.position);
        p.birth = nearest(t);
        // The product is taken in 64 bits so that it cannot overflow, and the division truncates:
        // with a variation of 500, draws of 0 and 32767 give -500 and +500.
        const int64_t spread = (int64_t(nextRandom()) - 16383) * s.lifeVariation / 16383;
        p.death = int32_t(int64_t(p.birth) + s.lifeBase + spread);
        p.size = s.sizeBase + signedRandom() * s.sizeVariation;
        p.angle = s.rotationBase + signedRandom() * s.rotationVariation;
        p.angularSpeed = s.rotationSpeed + signedRandom() * s.rotationSpeedVariation;
        t += s.delay;
    }
    nextEmit = nearest(t);
    lastEmitClock = clockMs;
}

void CParticleSimulation::move(int32_t frameMs, int32_t current, const CEmitterSettings& s)
{
    const float dt = float(frameMs) * timeScale;
    const bool forced = s.force.lengthSquared() > FLT_MIN;
    const CVector3f dv = s.force * dt;
    const CVector3f dp = s.force * (0.5f * dt * dt);
    const float k = -s.drag;
    // Exponential decay does not depend on how time is split: two 8 ms steps give the same factor
    // as one of 16 ms.
    const float dragFactor = k != 0.0f ? std::exp(k * dt) : 1.0f;

    bounds = CBoundingBoxf::empty();
    float largest = -FLT_MAX;
    uint32_t living = 0;
    for (CParticle& p : particles) {
        if (p.death <= current)
            continue;
        p.position += p.velocity * dt;
        if (forced) {
            p.position += dp;
            p.velocity += dv;
        }
        if (k != 0.0f)
            p.velocity *= dragFactor;
        bounds.extend(p.position);
        largest = std::max(largest, p.size);
        ++living;
    }
    // Any rotation of the largest square stays inside.
    const float margin = std::sqrt(2.0f * largest * largest);
    bounds.min -= CVector3f(margin, margin, margin);
    bounds.max += CVector3f(margin, margin, margin);
    visibleCount = living;
}

} // namespace Tk3D
