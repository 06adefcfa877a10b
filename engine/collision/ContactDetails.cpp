// Contact details of two intersecting hulls: a distance search (Gilbert-Johnson-Keerthi with
// Johnson's sub-algorithm) on the difference of the hulls, then the closest features.
#include "engine/collision/HullTest.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>

#include "engine/collision/HullMath.h"

namespace Tk3D {

using namespace hull;

namespace {

// The distance search ends after this many support steps even when it still makes progress.
constexpr int kMaxDistanceSteps = 64;

// --- distance search on the difference of two hulls ---------------------------------------------

struct SimplexSlot {
    int32_t ia = 0;
    int32_t ib = 0;
    CVector3f w; // world position of vertex ia of A minus that of vertex ib of B
};

struct SubSimplex {
    uint32_t mask = 0;
    float weight[4] = {0, 0, 0, 0};
    CVector3f closest;  // the point of the sub-simplex nearest the origin
    bool exact = false; // false: no sub-simplex met every condition; the nearest fair one was taken
};

// Johnson's sub-algorithm over the used slots: the smallest subset whose affine hull holds the
// point nearest the origin, with the barycentric weights of that point.
SubSimplex nearestSubSimplex(const SimplexSlot* slots, uint32_t used)
{
    float dp[4][4] = {};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if ((used >> i & 1) && (used >> j & 1))
                dp[i][j] = slots[i].w.dot(slots[j].w);

    float det[16][4] = {};
    for (uint32_t s = 1; s < 16; ++s) {
        if (s & ~used)
            continue;
        for (int j = 0; j < 4; ++j) {
            if (!(s >> j & 1))
                continue;
            const uint32_t rest = s & ~(1u << j);
            if (rest == 0) {
                det[s][j] = 1;
                continue;
            }
            const int k = std::countr_zero(rest);
            float sum = 0;
            for (int i = 0; i < 4; ++i)
                if (rest >> i & 1)
                    sum += det[rest][i] * (dp[i][k] - dp[i][j]);
            det[s][j] = sum;
        }
    }

    auto make = [&](uint32_t s, bool exact) {
        SubSimplex r;
        r.mask = s;
        r.exact = exact;
        float total = 0;
        for (int i = 0; i < 4; ++i)
            if (s >> i & 1)
                total += det[s][i];
        for (int i = 0; i < 4; ++i)
            if (s >> i & 1) {
                r.weight[i] = det[s][i] / total;
                r.closest += slots[i].w * r.weight[i];
            }
        return r;
    };
    auto allPositive = [&](uint32_t s) {
        for (int i = 0; i < 4; ++i)
            if ((s >> i & 1) && !(det[s][i] > 0))
                return false;
        return true;
    };

    for (uint32_t s = 1; s < 16; ++s) {
        if ((s & ~used) || !allPositive(s))
            continue;
        bool valid = true;
        for (int j = 0; j < 4 && valid; ++j)
            if ((used >> j & 1) && !(s >> j & 1) && det[s | 1u << j][j] > 0)
                valid = false;
        if (valid)
            return make(s, true);
    }
    // Rounding left no subset meeting every condition: take the fair subset nearest the origin.
    // Single slots always qualify, so this always finds one.
    SubSimplex best;
    float bestDistance = FLT_MAX;
    for (uint32_t s = 1; s < 16; ++s) {
        if ((s & ~used) || !allPositive(s))
            continue;
        const SubSimplex r = make(s, false);
        const float d = r.closest.lengthSquared();
        if (best.mask == 0 || d < bestDistance) {
            best = r;
            bestDistance = d;
        }
    }
    return best;
}

// Closest points of segments p1-q1 and p2-q2.
void closestOnSegments(const CVector3f& p1, const CVector3f& q1, const CVector3f& p2, const CVector3f& q2,
                       CVector3f& c1, CVector3f& c2)
{
    const CVector3f d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
    const float a = d1.dot(d1), e = d2.dot(d2), f = d2.dot(r);
    float s = 0, t = 0;
    if (a <= kTiny * kTiny && e <= kTiny * kTiny) {
        s = t = 0;
    } else if (a <= kTiny * kTiny) {
        t = std::clamp(f / e, 0.0f, 1.0f);
    } else {
        const float c = d1.dot(r);
        if (e <= kTiny * kTiny) {
            s = std::clamp(-c / a, 0.0f, 1.0f);
        } else {
            const float b = d1.dot(d2);
            const float denom = a * e - b * b;
            s = denom > 0 ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
            t = (b * s + f) / e;
            if (t < 0) {
                t = 0;
                s = std::clamp(-c / a, 0.0f, 1.0f);
            } else if (t > 1) {
                t = 1;
                s = std::clamp((b - c) / a, 0.0f, 1.0f);
            }
        }
    }
    c1 = p1 + d1 * s;
    c2 = p2 + d2 * t;
}

// The face-side contact: the vertex of the other side nearest its projection inside the face, or
// else the nearest pair of points between the edges of both sides. Points are in world space.
struct FaceContact {
    CVector3f onFace;
    CVector3f onOther;
    CVector3f faceNormal; // world
};

bool faceContact(const std::vector<CVector3f>& face, const std::vector<CVector3f>& other, FaceContact& out)
{
    const CVector3f normal = unitOrZero((face[1] - face[0]).cross(face[2] - face[0]));
    if (normal.lengthSquared() == 0)
        return false; // a degenerate face has no plane
    out.faceNormal = normal;

    float best = FLT_MAX;
    bool found = false;
    for (const CVector3f& q : other) {
        const CVector3f projected = q - normal * (q - face[0]).dot(normal);
        bool inside = true;
        for (int e = 0; e < 3 && inside; ++e) {
            const CVector3f& from = face[e];
            const CVector3f& to = face[(e + 1) % 3];
            inside = (to - from).cross(projected - from).dot(normal) >= 0;
        }
        if (!inside)
            continue;
        const float distance = (projected - q).length();
        if (distance < best) {
            best = distance;
            out.onFace = projected;
            out.onOther = q;
            found = true;
        }
    }
    if (found)
        return true;

    best = FLT_MAX;
    for (int e = 0; e < 3; ++e) {
        for (std::size_t i = 0; i < other.size(); ++i) {
            for (std::size_t j = i + 1; j < other.size(); ++j) {
                CVector3f c1, c2;
                closestOnSegments(face[e], face[(e + 1) % 3], other[i], other[j], c1, c2);
                const float distance = (c1 - c2).length();
                if (distance < best) {
                    best = distance;
                    out.onFace = c1;
                    out.onOther = c2;
                }
            }
        }
    }
    return true;
}

} // namespace

// --- contact details ----------------------------------------------------------------------------

void contactDetails(CCollisionWork& work, CPairState& state, const CCollisionConvex& a, const CCollisionConvex& b,
                    const CMatrix& wa, const CMatrix& wb, CCollisionContact& out)
{
    out.depth = 0;
    out.pointA = out.pointB = out.normal = CVector3f();
    if (a.vertices.empty() || b.vertices.empty())
        return;

    const CMatrix invA = rigidInverse(wa), invB = rigidInverse(wb);
    const uint64_t countA = a.vertices.size(), countB = b.vertices.size();
    work.visited.beginPass(countA * countB);

    SimplexSlot slots[4];
    auto fill = [&](int slot, int32_t ia, int32_t ib) {
        slots[slot] = {ia, ib, point(wa, a.vertices[ia]) - point(wb, b.vertices[ib])};
        work.visited.markVisited(uint64_t(ia) * countB + uint64_t(ib));
    };

    // Warm start from the pair's last simplex; slots that no longer name vertices are dropped.
    uint32_t used = 0;
    for (int s = 0; s < 4; ++s) {
        if (!(state.simplexMask >> s & 1))
            continue;
        const int32_t ia = state.simplexA[s], ib = state.simplexB[s];
        if (ia < 0 || ib < 0 || uint64_t(ia) >= countA || uint64_t(ib) >= countB ||
            work.visited.isVisited(uint64_t(ia) * countB + uint64_t(ib)))
            continue;
        fill(s, ia, ib);
        used |= 1u << s;
    }
    if (used == 0) {
        fill(0, 0, 0);
        used = 1;
    }

    SubSimplex best = nearestSubSimplex(slots, used);
    for (int step = 0; step < kMaxDistanceSteps && best.exact; ++step) {
        const CVector3f v = best.closest;
        const float vv = v.lengthSquared();
        if (vv < kTiny * kTiny || std::popcount(best.mask) == 4)
            break; // the origin is reached or enclosed
        const int32_t ia = static_cast<int32_t>(supportIndex(a.vertices, invA.transformNormal(-v)));
        const int32_t ib = static_cast<int32_t>(supportIndex(b.vertices, invB.transformNormal(v)));
        const uint64_t k = uint64_t(ia) * countB + uint64_t(ib);
        if (work.visited.isVisited(k))
            break; // this support pair came up before: no further progress
        const CVector3f w = point(wa, a.vertices[ia]) - point(wb, b.vertices[ib]);
        if (vv - v.dot(w) <= kTiny * vv)
            break;
        const int slot = std::countr_one(best.mask);
        fill(slot, ia, ib);
        best = nearestSubSimplex(slots, best.mask | 1u << slot);
    }

    state.simplexMask = best.mask;
    for (int s = 0; s < 4; ++s) {
        const bool inUse = best.mask >> s & 1;
        state.simplexA[s] = inUse ? slots[s].ia : 0;
        state.simplexB[s] = inUse ? slots[s].ib : 0;
    }

    // The distinct vertices of each hull in the final simplex, and the weighted points.
    std::vector<int32_t> vertsA, vertsB;
    CVector3f pointA, pointB;
    for (int s = 0; s < 4; ++s) {
        if (!(best.mask >> s & 1))
            continue;
        pointA += a.vertices[slots[s].ia] * best.weight[s];
        pointB += b.vertices[slots[s].ib] * best.weight[s];
        if (std::find(vertsA.begin(), vertsA.end(), slots[s].ia) == vertsA.end())
            vertsA.push_back(slots[s].ia);
        if (std::find(vertsB.begin(), vertsB.end(), slots[s].ib) == vertsB.end())
            vertsB.push_back(slots[s].ib);
    }
    auto world = [](const CCollisionConvex& h, const CMatrix& m, const std::vector<int32_t>& ids) {
        std::vector<CVector3f> out;
        for (int32_t i : ids)
            out.push_back(point(m, h.vertices[i]));
        return out;
    };

    FaceContact face;
    if (vertsA.size() == 3 && vertsB.size() >= 2 && faceContact(world(a, wa, vertsA), world(b, wb, vertsB), face)) {
        out.pointA = point(invA, face.onFace);
        out.pointB = point(invB, face.onOther);
        out.normal = invA.transformNormal(face.faceNormal);
    } else if (vertsB.size() == 3 && vertsA.size() >= 2 &&
               faceContact(world(b, wb, vertsB), world(a, wa, vertsA), face)) {
        out.pointA = point(invA, face.onOther);
        out.pointB = point(invB, face.onFace);
        out.normal = invA.transformNormal(face.faceNormal);
    } else {
        out.pointA = pointA;
        out.pointB = pointB;
        out.normal = unitOrZero(point(invA, point(wb, pointB)) - pointA);
    }

    const CVector3f bInA = point(invA, point(wb, out.pointB));
    if (out.normal.dot(bInA - out.pointA) < 0)
        out.normal = -out.normal;
    out.depth = (point(wa, out.pointA) - point(wb, out.pointB)).length();
}

} // namespace Tk3D
