// A body alone in its island: most often a ball rolling on the cloth, held by one contact with the
// table and its rolling-friction row. Its rows and contacts are solved as solveConstraints solves
// any island, the same operations in the same order and so the same results bit for bit, but with
// the body's velocities held in registers through every pass, and without the other body's terms:
// in an island of one body every contact is with a static body and every row holds this body on one
// side only. The three components of a vector are multiplied and added side by side in SSE registers
// (a dot product still adds x, y and z in that order); without SSE2, solveConstraints solves every
// island itself.
#include "platform/newton/src/Lanes.h"
#include "platform/newton/src/SolverRules.h"
#include "platform/newton/src/World.h"

#if defined(__SSE2__)

namespace Tk3D::Physics {

namespace {

// The commonest island of all: one row on the body's side and one contact. Everything the passes
// read stays in registers, the impulses too, until the passes end.
void solveRowAndContact(SolverBody& s, JointRow& row, ContactConstraint& cc, int maxPasses)
{
    using namespace Lanes;
    __m128 v = load(s.v), w = load(s.w);
    const __m128 ang = load(row.angularA), imp = load(row.impulseA);
    const float target = row.target, rowMass = row.mass, lo = row.lo, hi = row.hi;
    float lambda = row.lambda;
    const __m128 n = load(cc.n), t0 = load(cc.t0), t1 = load(cc.t1);
    const __m128 angN = load(cc.angA[0]), ang0 = load(cc.angA[1]), ang1 = load(cc.angA[2]);
    const __m128 impN = load(cc.impA[0]), imp0 = load(cc.impA[1]), imp1 = load(cc.impA[2]);
    const float invMass = cc.invMassA, targetN = cc.targetN, friction = cc.friction;
    const float massN = cc.mass[0], mass0 = cc.mass[1], mass1 = cc.mass[2];
    float lambdaN = cc.lambda[0], lambda0 = cc.lambda[1], lambda1 = cc.lambda[2];
    const __m128 masses = _mm_setr_ps(rowMass, massN, mass0, mass1);
    for (int pass = 0; pass < maxPasses; ++pass) {
        float jv = 0;
        jv += sum3(_mm_mul_ps(ang, w));
        const float old = lambda;
        lambda = minf(maxf(old + (target - jv) * rowMass, lo), hi);
        const float delta = lambda - old;
        w = _mm_add_ps(w, _mm_mul_ps(imp, _mm_set1_ps(delta)));

        const float oldN = lambdaN;
        lambdaN = maxf(oldN + (targetN - dot2(n, v, angN, w)) * massN, 0.0f);
        const float dn = lambdaN - oldN;
        v = _mm_add_ps(v, _mm_mul_ps(n, _mm_set1_ps(invMass * dn)));
        w = _mm_add_ps(w, _mm_mul_ps(impN, _mm_set1_ps(dn)));
        const float old0 = lambda0, old1 = lambda1;
        float l0 = old0 - dot2(t0, v, ang0, w) * mass0;
        float l1 = old1 - dot2(t1, v, ang1, w) * mass1;
        const float limit = friction * lambdaN;
        insideFrictionCircle(l0, l1, limit);
        lambda0 = l0;
        lambda1 = l1;
        const float d0 = l0 - old0, d1 = l1 - old1;
        v = _mm_add_ps(v, _mm_mul_ps(t0, _mm_set1_ps(invMass * d0)));
        w = _mm_add_ps(w, _mm_mul_ps(imp0, _mm_set1_ps(d0)));
        v = _mm_add_ps(v, _mm_mul_ps(t1, _mm_set1_ps(invMass * d1)));
        w = _mm_add_ps(w, _mm_mul_ps(imp1, _mm_set1_ps(d1)));
        if (!anyUnsettled(_mm_setr_ps(delta, dn, d0, d1), masses))
            break;
    }
    row.lambda = lambda;
    cc.lambda[0] = lambdaN;
    cc.lambda[1] = lambda0;
    cc.lambda[2] = lambda1;
    store(v, s.v);
    store(w, s.w);
}

} // namespace

void solveLoneBody(NewtonWorld& world, int body, int r0, int r1, int c0, int c1, int maxPasses)
{
    using namespace Lanes;
    SolverBody& s = world.solverBodies[body];
    if (r1 - r0 == 1 && c1 - c0 == 1) {
        JointRow& row = world.rows[world.islandRows[r0]];
        if (row.a >= 0 && row.b < 0) {
            solveRowAndContact(s, row, world.constraints[world.islandConstraints[c0]], maxPasses);
            return;
        }
    }
    __m128 v = load(s.v), w = load(s.w);
    for (int pass = 0; pass < maxPasses; ++pass) {
        bool moved = false;
        for (int k = r0; k < r1; ++k) {
            JointRow& row = world.rows[world.islandRows[k]];
            float jv = 0;
            if (row.a >= 0)
                jv += sum3(_mm_mul_ps(load(row.angularA), w));
            if (row.b >= 0)
                jv -= sum3(_mm_mul_ps(load(row.angularB), w));
            const float old = row.lambda;
            row.lambda = minf(maxf(old + (row.target - jv) * row.mass, row.lo), row.hi);
            const float delta = row.lambda - old;
            if (row.a >= 0)
                w = _mm_add_ps(w, scaled(row.impulseA, delta));
            if (row.b >= 0)
                w = _mm_sub_ps(w, scaled(row.impulseB, delta));
            moved = unsettled(delta, row.mass) || moved;
        }
        for (int k = c0; k < c1; ++k) {
            ContactConstraint& cc = world.constraints[world.islandConstraints[k]];
            const float invMass = cc.invMassA;
            // Normal: J v >= target, impulse >= 0.
            const __m128 n = load(cc.n);
            const float oldN = cc.lambda[0];
            const float lambdaN = maxf(oldN + (cc.targetN - dot2(n, v, load(cc.angA[0]), w)) * cc.mass[0], 0.0f);
            cc.lambda[0] = lambdaN;
            const float dn = lambdaN - oldN;
            v = _mm_add_ps(v, _mm_mul_ps(n, _mm_set1_ps(invMass * dn)));
            w = _mm_add_ps(w, scaled(cc.impA[0], dn));
            moved = unsettled(dn, cc.mass[0]) || moved;
            // Friction: both tangents together, inside the circle of radius friction * normal impulse.
            const __m128 t0 = load(cc.t0), t1 = load(cc.t1);
            const float old0 = cc.lambda[1], old1 = cc.lambda[2];
            float l0 = old0 - dot2(t0, v, load(cc.angA[1]), w) * cc.mass[1];
            float l1 = old1 - dot2(t1, v, load(cc.angA[2]), w) * cc.mass[2];
            const float limit = cc.friction * lambdaN;
            insideFrictionCircle(l0, l1, limit);
            cc.lambda[1] = l0;
            cc.lambda[2] = l1;
            const float d0 = l0 - old0, d1 = l1 - old1;
            v = _mm_add_ps(v, _mm_mul_ps(t0, _mm_set1_ps(invMass * d0)));
            w = _mm_add_ps(w, scaled(cc.impA[1], d0));
            v = _mm_add_ps(v, _mm_mul_ps(t1, _mm_set1_ps(invMass * d1)));
            w = _mm_add_ps(w, scaled(cc.impA[2], d1));
            moved = unsettled(d0, cc.mass[1]) || moved;
            moved = unsettled(d1, cc.mass[2]) || moved;
        }
        if (!moved)
            break;
    }
    store(v, s.v);
    store(w, s.w);
}

} // namespace Tk3D::Physics

#endif
