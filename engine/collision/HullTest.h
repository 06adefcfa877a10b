// The geometric steps of a collision query between two convex hulls: the box overlap test of the
// tree walk, the iterative separating-direction search warm-started from the pair's state, and the
// contact details (closest features through a distance search on the hulls' difference).
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/collision/CollisionContext.h"
#include "engine/collision/CollisionGeometry.h"
#include "engine/core/Math.h"

namespace Tk3D {

// Which vertex pairs of the hull pair under test were visited in the current pass. Entries from
// earlier passes are stale by stamp, so starting a pass costs nothing. Large hull pairs use a
// hash table, so the storage never exceeds what the passes actually visit.
class CVisitedPairs {
public:
    // Starts a pass over a hull pair with `pairCount` vertex pairs.
    void beginPass(uint64_t pairCount);
    bool isVisited(uint64_t pair) const;
    void markVisited(uint64_t pair);

private:
    static constexpr uint64_t kDenseLimit = uint64_t(1) << 20;

    std::vector<uint32_t> m_dense; // only grows
    std::unordered_map<uint64_t, uint32_t> m_sparse;
    bool m_useDense = true;
    uint32_t m_stamp = 0;
};

// Work storage shared by every query: the visited pairs and the unit directions collected by the
// running hull test, with the direction the hemisphere test keeps.
struct CCollisionWork {
    CVisitedPairs visited;
    std::vector<CVector3f> directions;
    CVector3f keptDirection;
};

CCollisionWork& collisionWork();

// Inverse of a rotation-and-translation matrix: transposed rotation, translation rotated back and
// negated.
CMatrix rigidInverse(const CMatrix& m);

// Six-axis separating test of two boxes under rigid transforms (the nine edge axes are not
// tried, so some boxes that do not touch pass as overlapping). Touching boxes overlap.
bool boxesOverlap(const CVector3f& minA, const CVector3f& maxA, const CMatrix& ta, const CVector3f& minB,
                  const CVector3f& maxB, const CMatrix& tb);

// Adds the unit direction n to the collected directions; true while they all still fit in an
// open hemisphere, whose middle the work storage keeps.
bool hemisphereTest(CCollisionWork& work, const CVector3f& n);

// Non-zero (the shared mask bits) when the hulls intersect. `state.direction` is the warm start and
// receives the last separating-direction candidate.
uint32_t hullTest(CCollisionWork& work, CPairState& state, const CCollisionConvex& a, const CCollisionConvex& b,
                  const CMatrix& ta, const CMatrix& tb);

// Contact points, normal and depth of two intersecting hulls with world matrices wa and wb; the
// simplex of `state` is the warm start and receives the final simplex. Every field of `out` after
// the hull pointers is written.
void contactDetails(CCollisionWork& work, CPairState& state, const CCollisionConvex& a, const CCollisionConvex& b,
                    const CMatrix& wa, const CMatrix& wb, CCollisionContact& out);

} // namespace Tk3D
