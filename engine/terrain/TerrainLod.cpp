/*
 * Turns a camera position into a list of cached ground patches to draw. Each frame the bintree is
 * rebuilt over eight root triangles and walked to its leaves, where a key made from the corners
 * finds the patch or a new one is built and cached. Patches gather in a second list that replaces
 * the shown one once the walk succeeds. Both lists hold plain pointers into the cache, so clearing
 * the cache must clear them too.
 */
#include "engine/terrain/TerrainLod.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/terrain/PatchIndexList.h"
#include "engine/terrain/TerrainDebug.h"

namespace Tk3D::Terrain {

CTerrainLod::CTerrainLod(size_t poolSize) : m_indexList(buildPatchIndexList()), m_pool(poolSize) {}

void CTerrainLod::clear()
{
    m_shown.clear();
    m_collected.clear();
    m_cache.clear();
}

bool CTerrainLod::tessellate(const CRootCell& cell, const CVector3f& camera)
{
    buildRoots(m_pool, cell, m_grid);
    preSplitRoots(m_pool, m_grid, camera);
    // With nothing shown there is no older list to fall back on, so this frame may build without
    // limit; the budget then simply runs below zero.
    m_unlimited = m_shown.empty();
    m_budget = 1;
    m_builtLastFrame = 0;
    bool complete = true;
    for (size_t k = 0; k < 8 && complete; ++k) {
        const auto& c = m_grid.corners[k];
        complete = getMetaTriangle(m_grid.roots[k], m_grid.level, m_grid.vertex[size_t(c[0])],
                                   m_grid.vertex[size_t(c[1])], m_grid.vertex[size_t(c[2])]);
    }
    if (complete)
        m_shown.swap(m_collected);
    // Drops either last frame's list or a partial one. A patch built in a failed frame stays
    // cached, so the next frame gets further.
    m_collected.clear();
    return complete;
}

CMetaTriangleCacheKey CTerrainLod::keyOf(int level, const CVector3f& h0, const CVector3f& h1, const CVector3f& a)
{
    const int half = level >> 1;
    const float s = std::ldexp(1.0f, -half);
    CMetaTriangleCacheKey key;
    // Three kinds per pair of levels keep keys apart: level 18 gives 27 or 28, by the side the
    // apex lies on, and level 19 gives 29.
    if ((level & 1) == 0) {
        const float minX = std::min(h0.x, h1.x);
        key.x = int32_t(std::lround(minX * s));
        key.z = int32_t(std::lround(std::min(h0.z, h1.z) * s));
        key.kind = 3 * half + (minX == a.x ? 1 : 0);
    } else {
        key.x = int32_t(std::lround(std::min(a.x, h0.x) * s));
        key.z = int32_t(std::lround(std::min(a.z, h0.z) * s));
        key.kind = 3 * half + 2;
    }
    return key;
}

bool CTerrainLod::getMetaTriangle(CBintreeNode* node, int level, const CVector3f& h0, const CVector3f& h1,
                                  const CVector3f& a)
{
    if (node->isSplit()) {
        if (!(node->flags & kNodeSplitKnown)) {
            node->split = splitPoint(level, h0, h1);
            node->flags |= kNodeSplitKnown;
        }
        const CVector3f m = node->split;
        // The split point becomes the apex of both halves; a failure on the left skips the right.
        return getMetaTriangle(node->leftChild, level - 1, a, h0, m) &&
               getMetaTriangle(node->rightChild, level - 1, h1, a, m);
    }
    const CMetaTriangleCacheKey key = keyOf(level, h0, h1, a);
    CMetaTriangle* patch = m_cache.find(key);
    if (!patch) {
        if (!m_unlimited && m_budget <= 0)
            return false;
        --m_budget;
        CPatchGeometry geometry;
        buildPatchGeometry(m_indexList, level, h0, h1, a, geometry);
        std::vector<CMetaTrianglePolyDecal> decals;
        if (m_decals)
            appendPatchDecals(*m_decals, m_indexList, level, h0, h1, a, geometry, decals);
        patch = &m_cache.insert(key);
        patch->geometry = std::move(geometry);
        patch->decals = std::move(decals);
        patch->world = CMatrix::translation(a.x, a.y, a.z);
        ++m_builtLastFrame;
        char line[64];
        std::snprintf(line, sizeof line, "MetaTri Cache size = %d\n", int(m_cache.size()));
        writeDebug(line);
        if (m_uploader)
            m_uploader->upload(*patch);
    }
    m_collected.push_back(patch);
    m_cache.touch(*patch);
    return true;
}

} // namespace Tk3D::Terrain
