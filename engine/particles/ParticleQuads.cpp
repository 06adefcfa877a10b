/*
 * Turns living particles into camera-facing squares. A caller derives the camera axes from the
 * matrix, gathers and sorts the particles, then writes their vertices; gathering and writing need
 * the same `now`, because the writer relies on dead particles having been dropped.
 */
#include "engine/particles/ParticleQuads.h"

#include "engine/render/DepthSort.h"

namespace Tk3D {

CParticleCamera CParticleCamera::fromToCamera(const CMatrix* t)
{
    CParticleCamera c;
    if (!t)
        return c;
    const CMatrix& m = *t;
    // With row vectors, the camera axes in the system's space are the matrix's columns. Right and
    // up are normalized so that scale in the matrix doesn't resize the squares; depthAxis keeps
    // its length, so depthOf gives the real camera-space z.
    c.right = CVector3f(m._11, m._21, m._31).normalized();
    c.up = CVector3f(m._12, m._22, m._32).normalized();
    c.depthAxis = CVector3f(m._13, m._23, m._33);
    c.view = c.depthAxis.normalized();
    c.depthOffset = m._43;
    return c;
}

std::vector<CParticle*>& particleScratch()
{
    static std::vector<CParticle*> scratch;
    return scratch;
}

void gatherFarthestFirst(CParticleQueue& particles, int32_t now, const CParticleCamera& camera,
                         std::vector<CParticle*>& out)
{
    out.clear();
    for (CParticle& p : particles) {
        if (p.death <= now)
            continue;
        p.depth = camera.depthOf(p.position);
        out.push_back(&p);
    }
    sortFarthestFirst(out.data(), out.size(), [](const CParticle* p) { return p->depth; });
}

void writeParticleQuads(CParticle* const* particles, uint32_t count, int32_t now, const CParticleSizing& sizing,
                        const CParticleCamera& camera, CParticleVertex* out)
{
    // Half diagonals of a square with half side 1. Scaled by s, they reach the corners, so the
    // side is 2 * s.
    const CVector3f a = camera.up + camera.right;
    const CVector3f b = camera.right - camera.up;
    for (uint32_t i = 0; i < count; ++i) {
        const CParticle& p = *particles[i];
        const int32_t age = now - p.birth;
        const int32_t remaining = p.death - now;
        float s = p.size;
        // At age 150 with a growTime of 300 the size is halved. A time of 0 never gets to the
        // division, and in a short life both factors can apply.
        if (age < sizing.growTime)
            s = s * float(age) / float(sizing.growTime);
        if (remaining < sizing.fadeTime)
            s = s * float(remaining) / float(sizing.fadeTime);
        CVector3f A = a * s, B = b * s;
        const float angle = p.angle + p.angularSpeed * float(age);
        if (angle != 0.0f) {
            const CMatrix turn = CMatrix::rotationAxis(camera.view, angle);
            A = turn.transformCoord(A);
            B = turn.transformCoord(B);
        }
        // Gathered particles die after `now`, so for one born no later than `now` the divisor is
        // at least 1.
        const float relativeAge = float(age) / float(p.death - p.birth);
        const CVector3f corners[4] = {p.position + A, p.position + B, p.position - A, p.position - B};
        static constexpr float kU[4] = {1, 1, 0, 0}, kV[4] = {0, 1, 1, 0};
        for (int k = 0; k < 4; ++k)
            *out++ = {corners[k].x, corners[k].y, corners[k].z, kU[k], kV[k], relativeAge, p.random};
    }
}

} // namespace Tk3D
