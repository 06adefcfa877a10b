// The patch cache: patches keyed by their shape and position, kept in least-recently-used order.
//
// Contracts:
// - A key is {kind, x, z}, ordered by kind, then x, then z.
// - insert appends at the most recent end; touch moves a patch there; evictTo drops the least
//   recently used patches (and their device data) until at most `limit` remain.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "engine/core/Math.h"
#include "engine/terrain/PatchGeometry.h"
#include "engine/terrain/TerrainDecals.h"

namespace Tk3D::Terrain {

constexpr size_t kMaxCachedPatches = 4096;

struct CMetaTriangleCacheKey {
    int32_t kind = 0;
    int32_t x = 0;
    int32_t z = 0;
};

struct CMetaTriangleCacheComparator {
    bool operator()(const CMetaTriangleCacheKey& a, const CMetaTriangleCacheKey& b) const
    {
        if (a.kind != b.kind)
            return a.kind < b.kind;
        if (a.x != b.x)
            return a.x < b.x;
        return a.z < b.z;
    }
};

// What the device half keeps of a patch (its buffers); released with the patch.
class IPatchDeviceData {
public:
    virtual ~IPatchDeviceData() = default;
};

struct CMetaTriangle {
    CPatchGeometry geometry;
    std::vector<CMetaTrianglePolyDecal> decals; // after the surface meshes in the buffers
    std::unique_ptr<IPatchDeviceData> device;
    CMatrix world; // translation to the apex
    CMetaTriangleCacheKey key;
    CMetaTriangle* previous = nullptr;
    CMetaTriangle* next = nullptr;
};

class CMetaTriangleCache {
public:
    CMetaTriangleCache() = default;
    CMetaTriangleCache(const CMetaTriangleCache&) = delete;
    CMetaTriangleCache& operator=(const CMetaTriangleCache&) = delete;

    CMetaTriangle* find(const CMetaTriangleCacheKey& key);
    // A new, empty patch under `key` (which must not be cached yet), most recently used.
    CMetaTriangle& insert(const CMetaTriangleCacheKey& key);
    void touch(CMetaTriangle& patch);
    void evictTo(size_t limit);
    void clear();

    size_t size() const { return m_map.size(); }
    CMetaTriangle* leastRecent() const { return m_head; }
    CMetaTriangle* mostRecent() const { return m_tail; }

private:
    void unlink(CMetaTriangle& patch);
    void append(CMetaTriangle& patch);

    std::map<CMetaTriangleCacheKey, CMetaTriangle, CMetaTriangleCacheComparator> m_map;
    CMetaTriangle* m_head = nullptr;
    CMetaTriangle* m_tail = nullptr;
};

} // namespace Tk3D::Terrain
