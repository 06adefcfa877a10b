// The records and state of collision queries between convex hulls: the contact record, the
// per-pair state kept between queries, its key, and the query context that a caller provides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "engine/collision/CollisionGeometry.h"
#include "engine/core/Math.h"

namespace Tk3D {

class JCollisionObject;

// One intersecting hull pair found by a query. The fields after hullB are meaningful only when
// depth is not -1 (details are computed only when the pair has just come into contact).
struct CCollisionContact {
    JCollisionObject* objectA = nullptr;
    JCollisionObject* objectB = nullptr;
    const CCollisionConvex* hullA = nullptr;
    const CCollisionConvex* hullB = nullptr;
    float depth = -1.0f; // distance between the contact points in world units
    CVector3f pointA;    // on hull A, in A's model coordinates
    CVector3f pointB;    // on hull B, in B's model coordinates
    CVector3f normal;    // unit, in A's model coordinates, from A's point towards B's
};

// What a hull pair keeps from one query to the next: the warm-start direction of the hull test,
// the last simplex of the contact computation and the pass of its last recorded contact.
struct CPairState {
    CVector3f direction{1, 0, 0};
    int32_t simplexA[4] = {0, 0, 0, 0};
    int32_t simplexB[4] = {0, 0, 0, 0};
    uint32_t simplexMask = 0; // bits 0-3: slots in use
    uint32_t contactStamp = 0;
};

// The pair cache key: both hulls (lower address first), then both objects (lower address first).
struct CContactKey {
    uintptr_t words[4];

    CContactKey(const void* hullA, const void* hullB, const void* objectA, const void* objectB);
    bool operator==(const CContactKey& o) const
    {
        return words[0] == o.words[0] && words[1] == o.words[1] && words[2] == o.words[2] && words[3] == o.words[3];
    }
    bool operator<(const CContactKey& o) const;
};

struct CContactKeyHash {
    std::size_t operator()(const CContactKey& k) const
    {
        return std::hash<uintptr_t>()(k.words[0] ^ k.words[1] ^ k.words[2] ^ k.words[3]);
    }
};

// The state of one caller's queries. The caller advances the query stamp once per pass and empties
// the results when it has read them. Both containers are bounded: records past maxResults are
// counted in droppedResults instead of stored, and once the cache holds maxPairs entries a new
// pair runs on a fresh state that is not kept.
struct collisionQueryContext {
    std::vector<CCollisionContact> results;
    std::unordered_map<CContactKey, CPairState, CContactKeyHash> pairCache;
    uint32_t queryStamp = 0;
    // Each query stops at its first intersecting hull pair.
    bool firstContact = false;

    std::size_t maxResults = 4096;
    std::size_t maxPairs = 65536;
    std::size_t droppedResults = 0;

    // The pair and the hulls of the query running now.
    JCollisionObject* currentA = nullptr;
    JCollisionObject* currentB = nullptr;
    const CCollisionConvex* currentHullA = nullptr;
    const CCollisionConvex* currentHullB = nullptr;
};

} // namespace Tk3D
