/*
 * Walks two box trees together, runs the hull test on leaf pairs whose boxes overlap, and records
 * hits in the caller's context. Boxes and hulls are compared in A's model coordinates. Per-pair
 * state is taken from the context's cache before the hull test and put back after it, which links
 * one query to the next.
 */
#include "engine/collision/CollisionQuery.h"

#include <algorithm>

#include "engine/collision/HullTest.h"

namespace Tk3D {

CContactKey::CContactKey(const void* hullA, const void* hullB, const void* objectA, const void* objectB)
{
    // Sorting each pair makes the key independent of argument order: hulls at 0x20 and 0x10 give
    // words 0x10, 0x20 either way round.
    const uintptr_t ha = reinterpret_cast<uintptr_t>(hullA), hb = reinterpret_cast<uintptr_t>(hullB);
    const uintptr_t oa = reinterpret_cast<uintptr_t>(objectA), ob = reinterpret_cast<uintptr_t>(objectB);
    words[0] = std::min(ha, hb);
    words[1] = std::max(ha, hb);
    words[2] = std::min(oa, ob);
    words[3] = std::max(oa, ob);
}

bool CContactKey::operator<(const CContactKey& o) const
{
    return std::lexicographical_compare(words, words + 4, o.words, o.words + 4);
}

namespace {

class CTreeWalk {
public:
    CTreeWalk(collisionQueryContext& ctx, const CCollisionSide& a, const CCollisionSide& b, const CMatrix& bToA)
        : m_ctx(ctx), m_a(a), m_b(b), m_tb(bToA)
    {
    }

    uint32_t step(const CCollisionNode& na, const CCollisionNode& nb)
    {
        // Once a pair is found, the calls still to come return 0, so the mask stays that of this
        // one pair. m_found belongs to the walk, so the next query starts afresh.
        if (m_ctx.firstContact && m_found)
            return 0;
        if (!boxesOverlap(na.boxMin, na.boxMax, m_ta, nb.boxMin, nb.boxMax, m_tb))
            return 0;
        if (na.isLeaf() && nb.isLeaf())
            return leaf(*na.hull, *nb.hull);
        // The leaf is held while the other tree descends. The single | evaluates both operands, so
        // a hit under one child does not skip the other.
        if (na.isLeaf())
            return step(na, *nb.first) | step(na, *nb.second);
        if (nb.isLeaf())
            return step(*na.first, nb) | step(*na.second, nb);
        return step(*na.first, *nb.first) | step(*na.second, *nb.first) | step(*na.first, *nb.second) |
               step(*na.second, *nb.second);
    }

private:
    uint32_t leaf(const CCollisionConvex& ha, const CCollisionConvex& hb)
    {
        CCollisionWork& work = collisionWork();
        const CContactKey key(&ha, &hb, m_a.object, m_b.object);

        CPairState fresh;
        CPairState* cached = nullptr;
        auto it = m_ctx.pairCache.find(key);
        if (it != m_ctx.pairCache.end())
            cached = &it->second;
        else if (m_ctx.pairCache.size() < m_ctx.maxPairs)
            cached = &m_ctx.pairCache.emplace(key, CPairState()).first->second;
        CPairState state = cached ? *cached : fresh;

        const uint32_t r = hullTest(work, state, ha, hb, m_ta, m_tb);
        m_ctx.currentHullA = &ha;
        m_ctx.currentHullB = &hb;
        // At query stamp 5, a pair last stamped 4 is still in contact and its record keeps depth
        // -1; one last stamped 3 gets details, as 3 < 4. Comparing in 64 bits keeps the
        // subtraction from overflowing. The new stamp is set only after this comparison.
        if (r != 0) {
            CCollisionContact record;
            record.objectA = m_a.object;
            record.objectB = m_b.object;
            record.hullA = &ha;
            record.hullB = &hb;
            // A pair without a contact in the previous pass has just come into contact.
            if (int64_t(int32_t(state.contactStamp)) < int64_t(int32_t(m_ctx.queryStamp)) - 1)
                contactDetails(work, state, ha, hb, m_a.world, m_b.world, record);
            if (m_ctx.results.size() < m_ctx.maxResults)
                m_ctx.results.push_back(record);
            else
                ++m_ctx.droppedResults;
            state.contactStamp = m_ctx.queryStamp;
            m_found = true;
        }
        // A miss is written back too, so changes hullTest made to the state reach the next query;
        // an uncached pair loses them.
        if (cached)
            *cached = state;
        return r;
    }

    collisionQueryContext& m_ctx;
    const CCollisionSide& m_a;
    const CCollisionSide& m_b;
    const CMatrix m_ta; // identity: the query runs in A's model coordinates
    const CMatrix m_tb;
    bool m_found = false;
};

} // namespace

uint32_t collideGeometry(collisionQueryContext& ctx, const CCollisionSide& a, const CCollisionSide& b,
                         const CMatrix& bToA)
{
    ctx.currentA = a.object;
    ctx.currentB = b.object;
    ctx.currentHullA = ctx.currentHullB = nullptr;
    if (!a.geometry || !b.geometry || a.geometry->empty() || b.geometry->empty())
        return 0;
    CTreeWalk walk(ctx, a, b, bToA);
    return walk.step(*a.geometry->root(), *b.geometry->root());
}

} // namespace Tk3D
