// Impacts: contacts approaching faster than kImpactSpeed are resolved one at a time with an impulse
// that gives the elasticity of the pair along the normal and Coulomb friction across it (sticking
// when the friction cone allows, sliding against the slip otherwise). Passes over all contacts repeat
// until nothing approaches, so an impulse travels through touching bodies as through a row of balls;
// after kElasticImpactPasses the remaining passes are inelastic, which ends every cascade.
// Each body remembers when in the step it was first hit, for the integration of its position.
#include "platform/newton/src/World.h"

namespace Tk3D::Physics {

namespace {

struct Side {
    Vec3* v = nullptr;
    Vec3* w = nullptr;
    float invMass = 0;
    const Mat33* invInertia = nullptr;
};

Mat33 massTerm(const Side& s, const Vec3& r)
{
    // invMass I - [r] I^-1 [r]
    if (!s.v)
        return diagonal(0);
    const Mat33 rs = skew(r);
    return diagonal(s.invMass) - multiply(multiply(rs, *s.invInertia), rs);
}

void apply(const Side& s, const Vec3& r, const Vec3& impulse)
{
    if (!s.v)
        return;
    *s.v += impulse * s.invMass;
    *s.w += *s.invInertia * cross(r, impulse);
}

Vec3 velocityAt(const Side& s, const Vec3& r)
{
    return s.v ? *s.v + cross(*s.w, r) : Vec3();
}

} // namespace

void resolveImpacts(NewtonWorld& world, float dt)
{
    Array<Contact>& contacts = world.contacts;
    const int passes = kElasticImpactPasses + kInelasticImpactPasses;
    for (int pass = 0; pass < passes; ++pass) {
        bool any = false;
        const bool elastic = pass < kElasticImpactPasses;
        for (Contact& c : contacts) {
            SolverBody& a = world.solverBodies[c.body0->solverIndex];
            SolverBody* b = c.body1->solverIndex >= 0 ? &world.solverBodies[c.body1->solverIndex] : nullptr;
            const Side sa{&a.v, &a.w, a.invMass, &a.invInertia};
            const Side sb = b ? Side{&b->v, &b->w, b->invMass, &b->invInertia} : Side{};
            const Vec3 u = velocityAt(sa, c.r0) - velocityAt(sb, c.r1);
            const float un = dot(u, c.normal);
            if (-un <= kImpactSpeed)
                continue;
            // The gap must close within what is left of the step after the bodies' earlier impacts.
            const float start = maxf(maxf(a.impactTime, b ? b->impactTime : 0.0f), 0.0f);
            float gap = c.separation;
            if (gap > 0)
                gap = maxf(gap - maxf(c.normalSpeed, 0.0f) * start, 0.0f);
            if (gap > kContactSlop + (-un) * (dt - start))
                continue;
            const float impactAt = minf(start + maxf(gap, 0.0f) / (-un), dt);

            const float e = elastic ? c.elasticity : 0.0f;
            const Mat33 k = massTerm(sa, c.r0) + massTerm(sb, c.r1);
            const Vec3 ut = u - c.normal * un;
            // Sticking impulse: normal velocity -e un, no sliding.
            Vec3 impulse;
            if (!solve33(k, c.normal * (-(1 + e) * un) - ut, impulse))
                continue;
            const float pn = dot(impulse, c.normal);
            const Vec3 pt = impulse - c.normal * pn;
            const float slip = ut.length();
            const float staticLimit = c.staticFriction * pn;
            if (pt.lengthSquared() > staticLimit * staticLimit && slip > 0) {
                // Sliding: friction against the slip at the kinetic coefficient.
                const Vec3 dir = c.normal - (ut / slip) * c.kineticFriction;
                const float denom = dot(c.normal, k * dir);
                if (!(denom > 0))
                    continue;
                impulse = dir * (-(1 + e) * un / denom);
            } else if (slip == 0) {
                impulse = c.normal * pn;
            }
            apply(sa, c.r0, impulse);
            apply(sb, c.r1, -impulse);
            if (a.impactTime < 0)
                a.impactTime = impactAt;
            if (b && b->impactTime < 0)
                b->impactTime = impactAt;
            any = true;
        }
        if (!any)
            break;
    }
}

} // namespace Tk3D::Physics
