// One terrain's level of detail: every frame a bintree over the 2 x 2 root cells around the camera,
// pre-split by view angle, whose leaves are drawn as cached patches. After the first frame that
// shows anything, at most one new patch is built per frame; a frame that needs more keeps last
// frame's shown list.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/terrain/Bintree.h"
#include "engine/terrain/PatchCache.h"

namespace Tk3D::Terrain {

class CTerrainLod {
public:
    // Makes the device side of a new patch from its geometry (device half).
    class IPatchUploader {
    public:
        virtual ~IPatchUploader() = default;
        virtual void upload(CMetaTriangle& patch) = 0;
    };

    explicit CTerrainLod(size_t poolSize = kBintreePoolSize);

    // Steps of one frame over the current terrain's tables: roots, pre-split, patches. True when
    // every leaf had its patch (the collected list became the shown list).
    bool tessellate(const CRootCell& cell, const CVector3f& camera);
    // Drops least recently used patches above `limit`.
    void evict(size_t limit = kMaxCachedPatches) { m_cache.evictTo(limit); }
    // Drops every patch and the shown list (device gone, terrain invalidated).
    void clear();

    void setUploader(IPatchUploader* uploader) { m_uploader = uploader; }
    // The decal records cut into every patch built from now on (null or empty: none). The records
    // must outlive the patches' building; changing them calls for clear().
    void setDecalRecords(const std::vector<CDecalRecord>* records) { m_decals = records; }
    const std::vector<int32_t>& indexList() const { return m_indexList; }
    const std::vector<CMetaTriangle*>& shown() const { return m_shown; }
    CMetaTriangleCache& cache() { return m_cache; }
    CBintreePool& pool() { return m_pool; }
    const CRootGrid& grid() const { return m_grid; }
    // Patches built by the last tessellate.
    int builtLastFrame() const { return m_builtLastFrame; }

    static CMetaTriangleCacheKey keyOf(int level, const CVector3f& h0, const CVector3f& h1, const CVector3f& a);

private:
    bool getMetaTriangle(CBintreeNode* node, int level, const CVector3f& h0, const CVector3f& h1, const CVector3f& a);

    std::vector<int32_t> m_indexList;
    CBintreePool m_pool;
    CRootGrid m_grid;
    CMetaTriangleCache m_cache;
    std::vector<CMetaTriangle*> m_shown;
    std::vector<CMetaTriangle*> m_collected;
    IPatchUploader* m_uploader = nullptr;
    const std::vector<CDecalRecord>* m_decals = nullptr;
    bool m_unlimited = true;
    int m_budget = 0;
    int m_builtLastFrame = 0;
};

} // namespace Tk3D::Terrain
