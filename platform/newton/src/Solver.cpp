// Resting contacts and joint rows: the step's forces are applied, the joints add their rows, and the
// rows are solved island by island by projected Gauss-Seidel until the velocities stop changing
// (kSolverTolerance) or the solver model's pass limit. A contact keeps its bodies from closing more
// than their gap within the step and holds friction inside the Coulomb cone of the normal impulse.
#include "platform/newton/src/Lanes.h"
#include "platform/newton/src/SolverRules.h"
#include "platform/newton/src/World.h"

namespace Tk3D::Physics {

namespace {

// Each step also hooks the node to its grandparent, which shortens later walks. In the chain 3, 2,
// 1, 0 a search from 3 hooks it to 1, goes on to 1 and then reaches the root 0.
int findRoot(Array<int>& parent, int i)
{
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

void unite(Array<int>& parent, int a, int b)
{
    const int ra = findRoot(parent, a), rb = findRoot(parent, b);
    if (ra == rb)
        return;
    // The smaller index is the root, which keeps the islands' order independent of the link order.
    if (ra < rb)
        parent[rb] = ra;
    else
        parent[ra] = rb;
}

void applyForces(NewtonWorld& world, float dt)
{
    // The step's velocity changes go in before the damping, so they are damped as well. The joint
    // and contact rows are built from these velocities, so this has to come first.
    for (SolverBody& s : world.solverBodies) {
        s.v += s.dv;
        s.w += s.dw;
        const NewtonBody& body = *s.body;
        // The factor stops at zero, as a strong damping over a long step would otherwise reverse
        // the motion. A damping of 0.5 with dt 0.02 leaves 0.99 of the velocity.
        if (body.linearDamping > 0)
            s.v *= maxf(0.0f, 1.0f - body.linearDamping * dt);
        const Vec3& ad = body.angularDamping;
        if (ad.x > 0 || ad.y > 0 || ad.z > 0)
            s.w = Vec3(s.w.x * maxf(0.0f, 1.0f - ad.x * dt), s.w.y * maxf(0.0f, 1.0f - ad.y * dt),
                       s.w.z * maxf(0.0f, 1.0f - ad.z * dt));
    }
}

void submitJoints(NewtonWorld& world, float dt)
{
    world.rows.clear();
    for (NewtonJoint* joint : world.joints) {
        // Set even for a joint that is then skipped, so that no row range from an earlier step
        // remains.
        joint->firstRow = world.rows.size();
        joint->rowCount = 0;
        const bool childIn = joint->child && joint->child->solverIndex >= 0;
        const bool parentIn = joint->parent && joint->parent->solverIndex >= 0;
        // A joint with neither body in this step's solver has nothing to move, so its callback is
        // not run.
        if (!joint->callback || (!childIn && !parentIn))
            continue;
        world.submittingJoint = joint;
        joint->callback(joint);
        world.submittingJoint = nullptr;
    }
    // Rows act on angular velocity only. The change of velocity per unit of impulse is stored in
    // impulseA and impulseB, so that a pass need not multiply by the inertia again.
    for (JointRow& row : world.rows) {
        const SolverBody* a = row.a >= 0 ? &world.solverBodies[row.a] : nullptr;
        const SolverBody* b = row.b >= 0 ? &world.solverBodies[row.b] : nullptr;
        float k = 0, jv = 0;
        if (a) {
            row.impulseA = a->invInertia * row.angularA;
            k += dot(row.angularA, row.impulseA);
            jv += dot(row.angularA, a->w);
        }
        if (b) {
            row.impulseB = b->invInertia * row.angularB;
            k += dot(row.angularB, row.impulseB);
            // The row's velocity is that of a relative to b, hence the minus; solveRow must use
            // the same signs.
            jv -= dot(row.angularB, b->w);
        }
        // A row that can turn neither body gets mass 0, which makes its correction zero instead of
        // dividing by zero.
        row.mass = k > 0 ? 1.0f / k : 0;
        // Without a set acceleration the target closes the whole angle in one step: 0.02 with dt
        // 0.01 asks for a velocity of -2. With one, it is counted from the velocity before any row
        // is solved.
        row.target = row.accelerationSet ? jv + row.acceleration * dt : -row.relativeAngle / dt;
        // Force limits become impulse limits for the step: a force of 100 over 0.01 allows an
        // impulse of 1.
        row.lo = row.minForce * dt;
        row.hi = row.maxForce * dt;
        row.lambda = 0;
    }
}

#if defined(__SSE2__)
// The rows below of a contact with a static body, three lanes at a time (the same results).
void buildStaticContactLanes(ContactConstraint& cc, const Contact& c, const SolverBody& a, float dt)
{
    using namespace Lanes;
    const __m128 n = load(c.normal), r0 = load(c.r0);
    // The velocity of the body's contact point; taking its normal part away leaves the slip. The
    // caller has already set cc.a and cc.b.
    const __m128 u = _mm_add_ps(load(a.v), cross(load(a.w), r0));
    const __m128 ut = _mm_sub_ps(u, _mm_mul_ps(n, _mm_set1_ps(sum3(_mm_mul_ps(u, n)))));
    const float slip = std::sqrt(sum3(_mm_mul_ps(ut, ut)));
    // The division happens only above the threshold; a contact with almost no slip takes some
    // direction perpendicular to the normal.
    const __m128 t0 = slip > 1e-6f ? _mm_div_ps(ut, _mm_set1_ps(slip)) : loadAlone(perpendicular(c.normal));
    const __m128 dirs[3] = {n, t0, cross(n, t0)};
    store(n, cc.n);
    store(dirs[1], cc.t0);
    store(dirs[2], cc.t1);
    cc.friction = slip > kSlipSpeed ? c.kineticFriction : c.staticFriction;
    cc.invMassA = a.invMass;
    cc.invMassB = 0;
    const Columns invInertia(a.invInertia);
    for (int d = 0; d < 3; ++d) {
        const __m128 ang = cross(r0, dirs[d]), imp = invInertia * ang;
        store(ang, cc.angA[d]);
        store(imp, cc.impA[d]);
        cc.lambda[d] = 0;
        const float k = cc.invMassA + sum3(_mm_mul_ps(ang, imp));
        cc.mass[d] = k > 0 ? 1.0f / k : 0;
    }
    cc.targetN = c.separation > 0 ? -c.separation / dt : 0;
}
#endif

// A contact's three rows (normal and two tangents). Against a static body (b null) only the body's
// own terms are set; the other body's are never read.
void buildContactConstraints(NewtonWorld& world, float dt)
{
    world.constraints.clear();
    world.constraints.reserve(world.contacts.size());
    for (const Contact& c : world.contacts) {
        ContactConstraint& cc = world.constraints.append(); // every field a solve reads is set here
        // body0 must be one of the solver's bodies, as its index is used unchecked; only body1 may
        // have a negative index.
        cc.a = c.body0->solverIndex;
        cc.b = c.body1->solverIndex;
        const SolverBody& a = world.solverBodies[cc.a];
        const SolverBody* b = cc.b >= 0 ? &world.solverBodies[cc.b] : nullptr;
#if defined(__SSE2__)
        if (!b) {
            buildStaticContactLanes(cc, c, a, dt);
            continue;
        }
#endif
        cc.n = c.normal;
        Vec3 u = a.v + cross(a.w, c.r0);
        if (b)
            u -= b->v + cross(b->w, c.r1);
        const Vec3 ut = u - c.normal * dot(u, c.normal);
        const float slip = ut.length();
        // The first tangent follows the slip, so friction acts mainly along one row. Below the
        // threshold the direction would be rounding noise or a division by zero.
        cc.t0 = slip > 1e-6f ? ut / slip : perpendicular(c.normal);
        cc.t1 = cross(c.normal, cc.t0);
        // The coefficient is chosen once, from the slip before solving, and stays the same through
        // all passes.
        cc.friction = slip > kSlipSpeed ? c.kineticFriction : c.staticFriction;
        cc.invMassA = a.invMass;
        cc.invMassB = b ? b->invMass : 0;
        const Vec3* dirs[3] = {&cc.n, &cc.t0, &cc.t1};
        for (int d = 0; d < 3; ++d) {
            cc.angA[d] = cross(c.r0, *dirs[d]);
            cc.impA[d] = a.invInertia * cc.angA[d];
            cc.lambda[d] = 0;
        }
        if (b) {
            for (int d = 0; d < 3; ++d) {
                cc.angB[d] = cross(c.r1, *dirs[d]);
                cc.impB[d] = b->invInertia * cc.angB[d];
                // The directions are unit vectors, so the linear part is just the inverse mass.
                // Two bodies of inverse mass 1 with no angular part give k = 2 and a row mass of
                // 0.5.
                const float k = (cc.invMassA + dot(cc.angA[d], cc.impA[d])) +
                                (cc.invMassB + dot(cc.angB[d], cc.impB[d]));
                cc.mass[d] = k > 0 ? 1.0f / k : 0;
            }
        } else {
            for (int d = 0; d < 3; ++d) {
                const float k = cc.invMassA + dot(cc.angA[d], cc.impA[d]);
                cc.mass[d] = k > 0 ? 1.0f / k : 0;
            }
        }
        // A gap may be closed within the step but not passed: a separation of 0.01 with dt 0.01
        // allows an approach at speed 1. Overlapping bodies get target 0, which stops further
        // closing but does not push them apart.
        cc.targetN = c.separation > 0 ? -c.separation / dt : 0;
    }
}

// Groups bodies joined by contacts or joint rows; fills the per-island lists.
void buildIslands(NewtonWorld& world)
{
    const int n = world.solverBodies.size();
    // The same array first holds the union-find parents and in the end each body's island id.
    Array<int>& parent = world.islandOf;
    parent.resize(n);
    for (int i = 0; i < n; ++i)
        parent[i] = i;
    bool linked = false; // whether any contact or row joins two bodies
    for (const ContactConstraint& cc : world.constraints)
        if (cc.b >= 0) {
            unite(parent, cc.a, cc.b);
            linked = true;
        }
    for (const JointRow& row : world.rows)
        if (row.a >= 0 && row.b >= 0) {
            unite(parent, row.a, row.b);
            linked = true;
        }
    // Island ids in the order of their first body: with nothing joined, body i is island i.
    Array<int>& cursor = world.islandCursor;
    int islands = n;
    if (linked) {
        cursor.resize(n);
        islands = 0;
        for (int i = 0; i < n; ++i) {
            const int root = findRoot(parent, i);
            // A root is the smallest index of its set, so its id is assigned before any other
            // member asks for it. With four bodies and a link between 1 and 3 the ids are 0, 1, 2,
            // 1.
            cursor[i] = root == i ? islands++ : cursor[root];
        }
        // The ids must be copied out before the sorts below, which use the cursor array again.
        for (int i = 0; i < n; ++i)
            parent[i] = cursor[i];
    }

    // Counting sorts of bodies, contact constraints and rows by island. Items already in island order
    // (bodies touching nothing but static ones, contacts found body by body) keep their order.
    auto bucket = [&](Array<int>& start, Array<int>& items, int count, auto islandOfItem) {
        start.resize(islands + 1);
        for (int& s : start)
            s = 0;
        bool ordered = true;
        for (int i = 0, previous = 0; i < count; ++i) {
            const int island = islandOfItem(i);
            ordered = ordered && island >= previous;
            previous = island;
            // Counted one place further on, so that the running sum turns counts into starts.
            // Items in islands 0, 2, 0 of three give 0, 2, 0, 1 and then 0, 2, 2, 3; the items
            // come out as 0, 2, 1. The last entry is the total, so island k always ends where k +
            // 1 starts.
            ++start[island + 1];
        }
        for (int k = 0; k < islands; ++k)
            start[k + 1] += start[k];
        items.resize(count);
        if (ordered) {
            for (int i = 0; i < count; ++i)
                items[i] = i;
            return;
        }
        cursor.resize(islands);
        for (int k = 0; k < islands; ++k)
            cursor[k] = start[k];
        for (int i = 0; i < count; ++i)
            items[cursor[islandOfItem(i)]++] = i;
    };
    if (linked) {
        bucket(world.islandBodyStart, world.islandBodies, n, [&](int i) { return parent[i]; });
    } else {
        world.islandBodyStart.resize(n + 1);
        world.islandBodies.resize(n);
        for (int i = 0; i < n; ++i) {
            world.islandBodyStart[i] = i;
            world.islandBodies[i] = i;
        }
        world.islandBodyStart[n] = n;
    }
    // Body a alone decides, since a dynamic b has been joined to the same island.
    bucket(world.islandStart, world.islandConstraints, world.constraints.size(),
           [&](int i) { return parent[world.constraints[i].a]; });
    bucket(world.islandRowStart, world.islandRows, world.rows.size(), [&](int i) {
        const JointRow& row = world.rows[i];
        // When a is missing, b is used unchecked, so a row must name at least one solver body.
        return parent[row.a >= 0 ? row.a : row.b];
    });
}

bool solveRow(JointRow& row, Array<SolverBody>& bodies)
{
    SolverBody* a = row.a >= 0 ? &bodies[row.a] : nullptr;
    SolverBody* b = row.b >= 0 ? &bodies[row.b] : nullptr;
    float jv = 0;
    if (a)
        jv += dot(row.angularA, a->w);
    if (b)
        jv -= dot(row.angularB, b->w);
    const float old = row.lambda;
    // The limits hold for the sum of impulses over the passes, not for each change, so a later
    // pass can take back what an earlier one gave. From 0, with target 2, velocity 0, mass 0.5 and
    // hi 0.6, the wanted 1 is cut to 0.6, and only that difference is applied.
    row.lambda = minf(maxf(old + (row.target - jv) * row.mass, row.lo), row.hi);
    const float delta = row.lambda - old;
    if (a)
        a->w += row.impulseA * delta;
    if (b)
        b->w -= row.impulseB * delta;
    return unsettled(delta, row.mass);
}

bool solveContact(ContactConstraint& cc, Array<SolverBody>& bodies)
{
    SolverBody& a = bodies[cc.a];
    SolverBody* b = cc.b >= 0 ? &bodies[cc.b] : nullptr;
    auto rowVelocity = [&](int d, const Vec3& dir) {
        float jv = dot(dir, a.v) + dot(cc.angA[d], a.w);
        if (b)
            jv -= dot(dir, b->v) + dot(cc.angB[d], b->w);
        return jv;
    };
    auto applyRow = [&](int d, const Vec3& dir, float delta) {
        a.v += dir * (cc.invMassA * delta);
        a.w += cc.impA[d] * delta;
        if (b) {
            b->v -= dir * (cc.invMassB * delta);
            b->w -= cc.impB[d] * delta;
        }
    };
    // Normal: J v >= target, impulse >= 0.
    const float oldN = cc.lambda[0];
    // The running sum may shrink but not fall below zero, so a contact never pulls. A body of
    // inverse mass 0.5 closing at 3 with its centre in line with the normal has row mass 2; at
    // target 0 it gets impulse 6, which stops it.
    cc.lambda[0] = maxf(oldN + (cc.targetN - rowVelocity(0, cc.n)) * cc.mass[0], 0.0f);
    const float dn = cc.lambda[0] - oldN;
    applyRow(0, cc.n, dn);
    bool moved = unsettled(dn, cc.mass[0]);
    // Friction: both tangents together, inside the circle of radius friction * normal impulse.
    const float old0 = cc.lambda[1], old1 = cc.lambda[2];
    // Both tangents are read before either is applied, so that they can be shortened together.
    // This follows the normal row because the circle's radius uses the impulse just found.
    float l0 = old0 - rowVelocity(1, cc.t0) * cc.mass[1];
    float l1 = old1 - rowVelocity(2, cc.t1) * cc.mass[2];
    const float limit = cc.friction * cc.lambda[0];
    // With impulses 3 and 4 and a limit of 2.5 both are halved, to 1.5 and 2, which keeps the
    // direction. When the normal impulse has dropped to zero, so does all friction, including that
    // of earlier passes.
    insideFrictionCircle(l0, l1, limit);
    cc.lambda[1] = l0;
    cc.lambda[2] = l1;
    applyRow(1, cc.t0, l0 - old0);
    applyRow(2, cc.t1, l1 - old1);
    moved = unsettled(l0 - old0, cc.mass[1]) || moved;
    moved = unsettled(l1 - old1, cc.mass[2]) || moved;
    return moved;
}

} // namespace

void solveConstraints(NewtonWorld& world, float dt)
{
    // The order matters: the rows need the velocities after forces and damping, and the islands
    // need both kinds of rows.
    applyForces(world, dt);
    submitJoints(world, dt);
    buildContactConstraints(world, dt);
    buildIslands(world);
    // A positive solver model is itself the limit on passes; zero or less selects the exact
    // solver's limit.
    const int maxPasses = world.solverModel > 0 ? world.solverModel : kExactSolverPasses;
    const int islands = world.islandBodyStart.size() - 1;
    for (int island = 0; island < islands; ++island) {
        const int c0 = world.islandStart[island], c1 = world.islandStart[island + 1];
        const int r0 = world.islandRowStart[island], r1 = world.islandRowStart[island + 1];
        // A body with no rows keeps the velocity applyForces gave it.
        if (c0 == c1 && r0 == r1)
            continue;
#if defined(__SSE2__)
        const int b0 = world.islandBodyStart[island];
        // With one body in the island, all its rows act against something the solver does not
        // move, so the separate routine needs only this body.
        if (world.islandBodyStart[island + 1] == b0 + 1) {
            solveLoneBody(world, world.islandBodies[b0], r0, r1, c0, c1, maxPasses);
            continue;
        }
#endif
        for (int pass = 0; pass < maxPasses; ++pass) {
            bool moved = false;
            // The solve stands on the left of the || so that it is run even when an earlier row
            // has moved; the other way round, the remaining rows would be skipped. Joint rows go
            // first, so contacts have the last word in a pass.
            for (int k = r0; k < r1; ++k)
                moved = solveRow(world.rows[world.islandRows[k]], world.solverBodies) || moved;
            for (int k = c0; k < c1; ++k)
                moved = solveContact(world.constraints[world.islandConstraints[k]], world.solverBodies) || moved;
            if (!moved)
                break;
        }
    }
}

} // namespace Tk3D::Physics
