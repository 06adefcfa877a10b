// The box overlap test, the separating-direction search with its hemisphere check, and the
// visited vertex pairs shared by both hull-pair passes.
#include "engine/collision/HullTest.h"

#include <algorithm>
#include <cmath>

#include "engine/collision/HullMath.h"

namespace Tk3D {

using namespace hull;

namespace {

float cross2(float ax, float ay, float bx, float by)
{
    return ax * by - ay * bx;
}

} // namespace

// --- visited pairs ------------------------------------------------------------------------------

void CVisitedPairs::beginPass(uint64_t pairCount)
{
    m_useDense = pairCount <= kDenseLimit;
    if (m_useDense && m_dense.size() < pairCount)
        m_dense.resize(static_cast<std::size_t>(pairCount), m_stamp);
    if (!m_useDense)
        m_sparse.clear();
    if (++m_stamp == 0) { // after a wrap every old stamp could match again
        std::fill(m_dense.begin(), m_dense.end(), 0u);
        m_stamp = 1;
    }
}

bool CVisitedPairs::isVisited(uint64_t pair) const
{
    if (m_useDense)
        return m_dense[static_cast<std::size_t>(pair)] == m_stamp;
    auto it = m_sparse.find(pair);
    return it != m_sparse.end() && it->second == m_stamp;
}

void CVisitedPairs::markVisited(uint64_t pair)
{
    if (m_useDense)
        m_dense[static_cast<std::size_t>(pair)] = m_stamp;
    else
        m_sparse[pair] = m_stamp;
}

CCollisionWork& collisionWork()
{
    static CCollisionWork work;
    return work;
}

// --- matrices and boxes -------------------------------------------------------------------------

CMatrix rigidInverse(const CMatrix& m)
{
    CMatrix r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = m.m[j][i];
    for (int j = 0; j < 3; ++j)
        r.m[3][j] = -(m._41 * r.m[0][j] + m._42 * r.m[1][j] + m._43 * r.m[2][j]);
    return r;
}

bool boxesOverlap(const CVector3f& minA, const CVector3f& maxA, const CMatrix& ta, const CVector3f& minB,
                  const CVector3f& maxB, const CMatrix& tb)
{
    const CVector3f halfA = (maxA - minA) * 0.5f, centreA = (minA + maxA) * 0.5f;
    const CVector3f halfB = (maxB - minB) * 0.5f, centreB = (minB + maxB) * 0.5f;

    // Is there a separating axis among the axes of box 1, with box 2 carried into 1's frame by r?
    auto separatedOnAxesOf = [](const CVector3f& half1, const CVector3f& centre1, const CVector3f& half2,
                                const CVector3f& centre2, const CMatrix& r) {
        const CVector3f t = point(r, centre2) - centre1;
        for (int i = 0; i < 3; ++i) {
            float radius2 = 0;
            for (int j = 0; j < 3; ++j)
                radius2 += std::fabs(r.m[j][i]) * component(half2, j);
            if (std::fabs(component(t, i)) > component(half1, i) + radius2)
                return true;
        }
        return false;
    };
    return !separatedOnAxesOf(halfA, centreA, halfB, centreB, tb * rigidInverse(ta)) &&
           !separatedOnAxesOf(halfB, centreB, halfA, centreA, ta * rigidInverse(tb));
}

// --- hull test ----------------------------------------------------------------------------------

bool hemisphereTest(CCollisionWork& work, const CVector3f& n)
{
    std::vector<CVector3f>& dirs = work.directions;
    dirs.push_back(n);
    const std::size_t count = dirs.size();
    if (count == 1)
        return true;
    if (count == 2) {
        // Two opposite directions fit in no open hemisphere.
        work.keptDirection = unitOrZero(dirs[0] + dirs[1]);
        return work.keptDirection.lengthSquared() != 0;
    }
    if (n.dot(work.keptDirection) >= 0)
        return true;

    // Look along n: a rotation that takes n to the z axis, so x and y of the mapped directions are
    // their projections on the plane perpendicular to n.
    const CVector3f axis = n.cross(CVector3f(0, 0, 1));
    const float sine = axis.length();
    CMatrix r;
    if (sine < kTiny) {
        if (n.z > 0)
            r = CMatrix(1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1);
    } else {
        r = CMatrix::rotationQuaternion(CQuaternionf::rotationAxis(axis / sine, std::atan2(sine, n.z)));
    }
    auto project = [&](std::size_t i, float& x, float& y) {
        const CVector3f p = r.transformNormal(dirs[i]);
        x = p.x;
        y = p.y;
    };

    float ax, ay, bx, by;
    project(0, ax, ay);
    project(1, bx, by);
    // A boundary along n has no projection: against n it closes every hemisphere, with n it
    // constrains nothing and the other boundary stands for both.
    const bool alongA = std::sqrt(ax * ax + ay * ay) < kTiny, alongB = std::sqrt(bx * bx + by * by) < kTiny;
    if ((alongA && dirs[0].dot(n) < 0) || (alongB && dirs[1].dot(n) < 0))
        return false;
    if (alongA) {
        ax = bx;
        ay = by;
    } else if (alongB) {
        bx = ax;
        by = ay;
    }
    if (cross2(ax, ay, bx, by) < 0) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    for (std::size_t i = 2; i + 1 < count; ++i) {
        float qx, qy;
        project(i, qx, qy);
        if (std::sqrt(qx * qx + qy * qy) < kTiny)
            continue;
        const float ca = cross2(ax, ay, qx, qy), cb = cross2(bx, by, qx, qy);
        if (ca > 0 && cb > 0) {
            bx = qx;
            by = qy;
        } else if (ca <= 0 && cb >= 0) {
            return false;
        } else if (ca <= 0 && cb < 0) {
            ax = qx;
            ay = qy;
        }
    }
    // Boundaries pointing apart by half a turn or more leave no open half-plane: compare them as
    // unit directions, so that their lengths cannot hide it.
    const float la = std::sqrt(ax * ax + ay * ay), lb = std::sqrt(bx * bx + by * by);
    if (la < kTiny || lb < kTiny) { // every direction so far is n itself
        work.keptDirection = n;
        return true;
    }
    const CVector3f sum(ax / la + bx / lb, ay / la + by / lb, 0);
    if (sum.length() <= kTiny)
        return false;
    work.keptDirection = unitOrZero(r.transposed().transformNormal(sum / sum.length()));
    return true;
}

uint32_t hullTest(CCollisionWork& work, CPairState& state, const CCollisionConvex& a, const CCollisionConvex& b,
                  const CMatrix& ta, const CMatrix& tb)
{
    const uint32_t mask = a.mask & b.mask;
    if (mask == 0 || a.vertices.empty() || b.vertices.empty())
        return 0;
    const CMatrix ia = rigidInverse(ta), ib = rigidInverse(tb);
    const uint64_t countB = b.vertices.size();
    work.visited.beginPass(uint64_t(a.vertices.size()) * countB);
    work.directions.clear();
    work.keptDirection = CVector3f();

    CVector3f d = state.direction;
    if (d.lengthSquared() == 0)
        d = {1, 0, 0};
    state.direction = d;

    constexpr uint64_t kNone = ~uint64_t(0);
    uint64_t lastRevisited = kNone;
    for (;;) {
        const uint32_t sa = supportIndex(a.vertices, ia.transformNormal(d));
        const uint32_t sb = supportIndex(b.vertices, ib.transformNormal(-d));
        const CVector3f pa = point(ta, a.vertices[sa]);
        const CVector3f pb = point(tb, b.vertices[sb]);
        const CVector3f n = unitOrZero(pb - pa);
        const float w = n.dot(d);
        if (w >= 0)
            return 0; // d separates the hulls
        const uint64_t k = sa * countB + sb;
        if (work.visited.isVisited(k)) {
            if (k == lastRevisited)
                return 0;
            lastRevisited = k;
            d = work.keptDirection;
        } else {
            lastRevisited = kNone;
            if (!hemisphereTest(work, n))
                return mask; // no direction is left that could separate them
            work.visited.markVisited(k);
            d = d - n * (2 * w);
        }
        state.direction = d;
    }
}

} // namespace Tk3D
