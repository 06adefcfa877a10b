// Contacts of a step: every awake body against the other dynamic bodies (waking frozen ones it
// touches) and against the static bodies, whose trees are searched through their grids. A contact is
// kept when the bodies touch or when their gap closes within the step, so nothing passes through a
// surface however long the step. Normals are taken at the time of impact.
#include "platform/newton/src/Collide.h"

#include "platform/newton/src/Geometry.h"
#include "platform/newton/src/Lanes.h"

namespace Tk3D::Physics {

namespace {

// Whether the planes n1.x = d1 and n2.x = d2 (unit normals, either facing) are one.
bool coplanar(const Vec3& n1, float d1, const Vec3& n2, float d2, float tolerance)
{
    const float c = dot(n1, n2);
    return std::fabs(c) > 0.9999f && std::fabs(c > 0 ? d1 - d2 : d1 + d2) < tolerance;
}

// Whether every point of the triangle is, beyond doubt, farther than `distance` from c.
bool fartherThan(const Triangle& tri, const Vec3& c, float distance)
{
    return boxFartherThan(minVec(tri.a, minVec(tri.b, tri.c)), maxVec(tri.a, maxVec(tri.b, tri.c)), c, distance);
}

// A sphere (local centre c, velocity v, radius r) against one triangle.
bool sphereTriangle(const Triangle& tri, const Vec3& c, const Vec3& v, float radius, float dt, float reach, Found& out)
{
    const float planeDistance = dot(tri.normal, c) - tri.offset;
    if (std::fabs(planeDistance) > radius + reach)
        return false;
    if (fartherThan(tri, c, radius + reach))
        return false;
    const Vec3 q0 = closestPointOnTriangle(c, tri.a, tri.b, tri.c);
    const Vec3 w0 = c - q0;
    const float d0 = w0.length();
    if (d0 > radius + reach)
        return false;
    out.face = tri.face;
    out.planeNormal = tri.normal;
    out.planeOffset = tri.offset;
    if (d0 <= radius) {
        out.normal = d0 > 1e-6f * radius ? w0 / d0 : tri.normal * (planeDistance >= 0 ? 1.0f : -1.0f);
        out.point = q0;
        out.separation = d0 - radius;
        out.timeOfImpact = 0;
        return true;
    }
    // Conservative advancement along the motion: approaches the first touch from below.
    float t = 0;
    Vec3 p = c, q = q0, n = w0 / d0;
    float d = d0;
    bool hit = false;
    for (int iteration = 0; iteration < 12; ++iteration) {
        if (d - radius <= 0.5f * kContactSlop) {
            hit = true;
            break;
        }
        const float approach = -dot(v, n);
        if (approach <= 1e-9f)
            break;
        t += (d - radius) / approach;
        if (t > dt)
            break;
        p = c + v * t;
        q = closestPointOnTriangle(p, tri.a, tri.b, tri.c);
        const Vec3 w = p - q;
        d = w.length();
        if (d > 1e-6f * radius)
            n = w / d;
        hit = iteration == 11; // close enough after the last iteration
    }
    if (hit) {
        out.normal = n;
        out.point = q;
        out.separation = dot(c - q, n) - radius;
        out.timeOfImpact = t;
    } else {
        out.normal = w0 / d0;
        out.point = q0;
        out.separation = d0 - radius;
        out.timeOfImpact = -1;
    }
    return true;
}

// The normal, the point and the arms are worked on as values rather than read back from the contact:
// a wide load right after its narrow stores would wait for them.
void fillContact(NewtonWorld& world, Contact& c, const SolverBody& a, NewtonBody* other, const Vec3 normal,
                 const Vec3 point, const Vec3& otherV0, const Vec3& otherW0, const Vec3& otherPosition)
{
    const MaterialPair& pair = world.materials.pair(a.body->group, other->group);
    c.body0 = a.body;
    c.body1 = other;
    c.normal = normal;
    c.point = point;
    const Vec3 r0 = (a.centre - a.body->position) - normal * a.radius;
    const Vec3 r1 = point - otherPosition;
    c.r0 = r0;
    c.r1 = r1;
    const Vec3 u = a.v0 + cross(a.w0, r0) - (otherV0 + cross(otherW0, r1));
    const float un = dot(u, normal);
    c.normalSpeed = -un;
    c.tangentSpeed = (u - normal * un).length();
    c.elasticity = pair.elasticity;
    c.staticFriction = pair.staticFriction;
    c.kineticFriction = pair.kineticFriction;
}

// Calls visit(k) for each partner k, in order, whose centre's z is not farther than reach from z
// (the others are out of reach of a body there). Four partners are compared at a time.
template <typename Visit>
void forPartnersNearInZ(const NewtonWorld& world, float z, float reach, Visit visit)
{
    const int count = world.partners.size();
#if defined(__SSE2__)
    const __m128 centre = _mm_set1_ps(z), limit = _mm_set1_ps(reach);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    for (int first = 0; first < count; first += 4) {
        const __m128 gap = _mm_and_ps(_mm_sub_ps(centre, _mm_loadu_ps(&world.partnerZ[first])), magnitude);
        // Not greater: a NaN gap is not out of reach, as in the scalar test.
        int near = _mm_movemask_ps(_mm_cmpngt_ps(gap, limit));
        if (count - first < 4)
            near &= (1 << (count - first)) - 1;
        for (; near; near &= near - 1)
            visit(first + __builtin_ctz(static_cast<unsigned>(near)));
    }
#else
    for (int k = 0; k < count; ++k)
        if (!(std::fabs(z - world.partnerZ[k]) > reach))
            visit(k);
#endif
}

} // namespace

bool sphereSphere(const Vec3& d0, const Vec3& v, float radius, float dt, float reach, Found& out)
{
    out.face = -1;
    const float dist = d0.length();
    if (dist > radius + reach)
        return false;
    if (dist <= radius) {
        out.normal = dist > 1e-6f * radius ? d0 / dist : Vec3(0, 1, 0);
        out.separation = dist - radius;
        out.timeOfImpact = 0;
        return true;
    }
    const float t = sphereTimeOfImpact(d0, v, radius, dt);
    if (t >= 0) {
        out.normal = (d0 + v * t).normalized();
        out.separation = dot(d0, out.normal) - radius;
        out.timeOfImpact = t;
    } else {
        out.normal = d0 / dist;
        out.separation = dist - radius;
        out.timeOfImpact = -1;
    }
    return true;
}

int sphereTree(TreeShape& tree, const Vec3& c, const Vec3& v, float radius, float dt, float reach, Array<int>& scratch,
               Found* out, int max, bool anyFace, PlaneCache* cache)
{
    // The box the sphere sweeps through in the step.
    const float pad = radius + reach - v.length() * dt;
    const Vec3 end = c + v * dt;
    const Vec3 lo = minVec(c, end) - Vec3(pad, pad, pad), hi = maxVec(c, end) + Vec3(pad, pad, pad);
    if (anyFace && max > 0) {
        const int onPlane = sphereOnOnePlane(tree, c, lo, hi, radius, reach, out, cache);
        if (onPlane >= 0)
            return onPlane;
    }
    scratch.clear();
    tree.gather(lo, hi, scratch);
    int count = 0;
    auto samePlane = [&](const Found& f, const Triangle& tri) {
        return coplanar(f.planeNormal, f.planeOffset, tri.normal, tri.offset, 1e-3f * radius);
    };
    // First the faces the sphere rests on or touches squarely: they settle every other triangle of
    // their plane without a closer look.
    for (int k = 0; k < scratch.size() && count < max; ++k) {
        const Triangle& tri = tree.triangles[scratch[k]];
        const float planeDistance = dot(tri.normal, c) - tri.offset;
        if (std::fabs(planeDistance) > radius + kContactSlop)
            continue;
        bool seen = false;
        for (int m = 0; m < count && !seen; ++m)
            seen = samePlane(out[m], tri);
        if (seen) {
            scratch[k] = -1; // settled by that face
            continue;
        }
        if (!tri.projectsInside(c))
            continue;
        out[count++] = faceContact(tri, c, planeDistance, radius);
        scratch[k] = -1;
    }
    const int faces = count;
    for (int k = 0; k < scratch.size(); ++k) {
        if (scratch[k] < 0)
            continue;
        const Triangle& tri = tree.triangles[scratch[k]];
        bool settled = false;
        for (int m = 0; m < faces && !settled; ++m)
            settled = samePlane(out[m], tri);
        Found f;
        if (settled || !sphereTriangle(tri, c, v, radius, dt, reach, f) || !accepted(f))
            continue;
        // One contact per surface: contacts on one plane merge, keeping the nearest.
        int same = -1;
        for (int m = 0; m < count && same < 0; ++m)
            if (dot(out[m].normal, f.normal) > 0.9999f &&
                std::fabs(dot(out[m].normal, f.point - out[m].point)) < 1e-3f * radius)
                same = m;
        if (same >= 0) {
            if (f.separation < out[same].separation)
                out[same] = f;
        } else if (count < max) {
            out[count++] = f;
        }
    }
    // A contact on an edge or corner of a face lying in the plane of another contact's face belongs
    // to that face: the sphere rests on the plane, not on the seam between two of its triangles.
    auto isFace = [](const Found& f) { return std::fabs(dot(f.normal, f.planeNormal)) > 0.9999f; };
    int kept = 0;
    for (int m = 0; m < count; ++m) {
        bool hidden = false;
        if (!isFace(out[m]))
            for (int k = 0; k < count && !hidden; ++k)
                hidden = k != m && isFace(out[k]) &&
                         coplanar(out[k].planeNormal, out[k].planeOffset, out[m].planeNormal, out[m].planeOffset,
                                  1e-3f * radius);
        if (!hidden)
            out[kept++] = out[m];
    }
    return kept;
}

int wakeIntoStep(NewtonWorld& world, NewtonBody& body, float dt)
{
    body.frozen = false;
    const int index = world.solverBodies.size();
    SolverBody& s = world.solverBodies.append(); // every field is set below
    s.body = &body;
    s.v = s.v0 = body.velocity;
    s.w = s.w0 = body.omega;
    body.solverIndex = index;
    body.force = body.torque = Vec3();
    if (body.forceCallback)
        body.forceCallback(&body);
    SolverBody& t = world.solverBodies[index]; // the callback may have set the velocities
    t.v0 = t.v;
    t.w0 = t.w;
    t.invMass = body.invMass;
    const Vec3& invI = body.invInertia;
    t.invInertia = invI.x == invI.y && invI.y == invI.z ? diagonal(invI.x)
                                                        : worldInverseInertia(rotationOf(body.rotation), invI);
    // Read float by float: the callback has only just stored them.
    const Vec3 force = loadFresh3(&body.force.x), torque = loadFresh3(&body.torque.x);
    t.dv = force * (body.invMass * dt);
    t.dw = (t.invInertia * torque) * dt;
    t.centre = sphereCentre(body, body.collision->offset);
    t.radius = body.collision->radius;
    t.sweep = (t.v0.length() + t.dv.length()) * dt + kContactSlop;
    t.impactTime = -1;
    t.displacement = Vec3();
    return index;
}

void findContacts(NewtonWorld& world, float dt)
{
    world.contacts.clear();
    // The step's partners: every dynamic body, and every static body with its rotation.
    world.partners.clear();
    // The largest radius + sweep of a partner; not a number once one is not (no pair is then skipped).
    float widest = 0;
    auto widen = [&widest](float reach) {
        if (!(reach <= widest) && widest == widest)
            widest = reach;
    };
    world.partnerZ.clear();
    world.staticBodies.clear();
    for (NewtonBody* body : world.bodies) {
        if (!body->collision)
            continue;
        if (body->isDynamic()) {
            Partner& p = world.partners.append(); // every field is set below
            p.body = body;
            p.solverIndex = body->solverIndex;
            const SolverBody* b = p.solverIndex >= 0 ? &world.solverBodies[p.solverIndex] : nullptr;
            p.centre = b ? b->centre : sphereCentre(*body, body->collision->offset);
            p.radius = body->collision->radius;
            p.sweep = b ? b->sweep : kContactSlop;
            widen(p.radius + p.sweep);
            world.partnerZ.push(p.centre.z);
        } else {
            StaticBody& s = world.staticBodies.push(StaticBody());
            s.body = body;
            s.rotated = !(body->rotation.x == 0 && body->rotation.y == 0 && body->rotation.z == 0);
            s.rotation = s.rotated ? rotationOf(body->rotation) : diagonal(1); // used only when rotated
        }
    }
    for (int k = world.partnerZ.size(); k % 4 != 0; ++k)
        world.partnerZ.push(0.0f); // padding, never visited

    int pairIndex = 0;
    Found found[kMaxContactsPerPair];
    auto addContact = [&](const Found& f, int pair, int i, NewtonBody* other, const Vec3& otherV0, const Vec3& otherW0,
                          const StaticBody* place) {
        Contact& c = world.contacts.append(); // every field is set here and by fillContact
        const Vec3 normal = place && place->rotated ? place->rotation * f.normal : f.normal;
        const Vec3 point = (place && place->rotated ? place->rotation * f.point : f.point) + other->position;
        c.separation = f.separation;
        c.pair = pair;
        fillContact(world, c, world.solverBodies[i], other, normal, point, otherV0, otherW0, other->position);
    };
    for (int i = 0; i < world.solverBodies.size(); ++i) {
        // Bodies move with their velocities after the step's forces, which the contacts anticipate.
        const Vec3 centre = world.solverBodies[i].centre;
        const Vec3 va = world.solverBodies[i].v0 + world.solverBodies[i].dv;
        const float radius = world.solverBodies[i].radius, sweep = world.solverBodies[i].sweep;
        const int group = world.solverBodies[i].body->group;

        // Partners farther along z than this (beyond any rounding) are out of reach.
        const float zReach = (radius + sweep + widest) * 1.001f;
        forPartnersNearInZ(world, centre.z, zReach, [&](int k) {
            Partner& partner = world.partners[k];
            if (partner.solverIndex >= 0 && partner.solverIndex <= i)
                return; // the body itself, or a pair looked at from the other body
            const Vec3 otherCentre = partner.centre;
            const float rb = partner.radius;
            const float reach = radius + rb + sweep + partner.sweep;
            if ((centre - otherCentre).lengthSquared() > reach * reach ||
                !world.materials.pair(group, partner.body->group).collidable)
                return;
            NewtonBody* other = partner.body;
            const bool awake = partner.solverIndex >= 0;
            const SolverBody* b = awake ? &world.solverBodies[partner.solverIndex] : nullptr;
            const Vec3 vb = b ? b->v0 + b->dv : Vec3();
            Found f;
            if (!sphereSphere(centre - otherCentre, va - vb, radius + rb, dt, reach - radius - rb, f) || !accepted(f))
                return;
            f.point = otherCentre + vb * maxf(f.timeOfImpact, 0.0f) + f.normal * rb - other->position;
            int bIndex = other->solverIndex;
            if (!awake) {
                other->restSteps = 0;
                bIndex = wakeIntoStep(world, *other, dt);
                partner.solverIndex = bIndex;
                partner.sweep = world.solverBodies[bIndex].sweep; // its centre stays
                widen(partner.radius + partner.sweep);
            }
            const SolverBody& sb = world.solverBodies[bIndex];
            addContact(f, pairIndex++, i, other, sb.v0, sb.w0, nullptr);
        });

        for (int s = 0; s < world.staticBodies.size(); ++s) {
            const StaticBody& place = world.staticBodies[s];
            NewtonBody* other = place.body;
            if (!world.materials.pair(group, other->group).collidable)
                continue;
            // Shapes are searched in the body's own coordinates, x_local = R^T (x - p).
            const Mat33& r = place.rotation;
            auto toLocal = [&](const Vec3& d) {
                return place.rotated ? Vec3(r.r0.x * d.x + r.r1.x * d.y + r.r2.x * d.z,
                                            r.r0.y * d.x + r.r1.y * d.y + r.r2.y * d.z,
                                            r.r0.z * d.x + r.r1.z * d.y + r.r2.z * d.z)
                                     : d;
            };
            const Vec3 c = toLocal(centre - other->position);
            const Vec3 v = toLocal(va);
            if (other->collision->kind == ShapeKind::sphere) {
                const Vec3 otherCentre = other->collision->offset;
                const float rb = other->collision->radius;
                Found f;
                if (!sphereSphere(c - otherCentre, v, radius + rb, dt, sweep, f) || !accepted(f))
                    continue;
                f.point = otherCentre + f.normal * rb;
                addContact(f, pairIndex++, i, other, Vec3(), Vec3(), &place);
                continue;
            }
            TreeShape& tree = *other->collision->tree;
            // The search's box lies within radius + sweep of the centre, whatever the velocity: a ball
            // whose cube of that half-size (widened by a thousandth) is inside the tree's clear middle
            // gets no contact, so neither the box nor the search is needed (a tree with a callback is
            // searched in full).
            const float around = (radius + sweep) * 1.001f;
            if (!other->collision->treeCallback &&
                tree.insideClear(c - Vec3(around, around, around), c + Vec3(around, around, around)))
                continue;
            PlaneCache* cache = s < kPlaneCaches ? &world.solverBodies[i].body->planeCaches[s] : nullptr;
            const int count = sphereTree(tree, c, v, radius, dt, sweep, world.candidates, found, kMaxContactsPerPair,
                                         !other->collision->treeCallback, cache);
            if (count == 0)
                continue;
            const int pair = pairIndex++;
            for (int m = 0; m < count; ++m) {
                addContact(found[m], pair, i, other, Vec3(), Vec3(), &place);
                if (other->collision->treeCallback)
                    other->collision->treeCallback(other, world.solverBodies[i].body, &tree.vertices[0].x,
                                                   static_cast<int>(sizeof(Vec3)), 3, &tree.indices[3 * found[m].face]);
            }
        }
    }
}

} // namespace Tk3D::Physics
