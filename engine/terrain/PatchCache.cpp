/*
 * Stores patches in a map and threads a doubly linked list through them, oldest at m_head and
 * newest at m_tail. Map nodes keep their addresses while others come and go, so the links and the
 * returned pointers hold until that patch is evicted or the cache is cleared. find() does not
 * count as a use: the order changes only through touch() and insert().
 */
#include "engine/terrain/PatchCache.h"

#include <stdexcept>

namespace Tk3D::Terrain {

CMetaTriangle* CMetaTriangleCache::find(const CMetaTriangleCacheKey& key)
{
    auto it = m_map.find(key);
    return it == m_map.end() ? nullptr : &it->second;
}

CMetaTriangle& CMetaTriangleCache::insert(const CMetaTriangleCacheKey& key)
{
    auto [it, added] = m_map.try_emplace(key);
    if (!added)
        throw std::logic_error("patch cached twice");
    CMetaTriangle& patch = it->second;
    // evictTo() finds the map entry again through this copy of the key.
    patch.key = key;
    append(patch);
    return patch;
}

void CMetaTriangleCache::touch(CMetaTriangle& patch)
{
    if (m_tail == &patch)
        return;
    unlink(patch);
    append(patch);
}

void CMetaTriangleCache::evictTo(size_t limit)
{
    while (m_map.size() > limit && m_head) {
        CMetaTriangle* oldest = m_head;
        // Unlinked before the erase, which destroys the patch together with its links.
        unlink(*oldest);
        m_map.erase(oldest->key);
    }
}

void CMetaTriangleCache::clear()
{
    m_map.clear();
    m_head = m_tail = nullptr;
}

void CMetaTriangleCache::unlink(CMetaTriangle& patch)
{
    (patch.previous ? patch.previous->next : m_head) = patch.next;
    (patch.next ? patch.next->previous : m_tail) = patch.previous;
    patch.previous = patch.next = nullptr;
}

void CMetaTriangleCache::append(CMetaTriangle& patch)
{
    patch.previous = m_tail;
    patch.next = nullptr;
    (m_tail ? m_tail->next : m_head) = &patch;
    m_tail = &patch;
}

} // namespace Tk3D::Terrain
