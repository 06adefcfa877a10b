/*
 * Gathers transparent batches during a render, then sorts, draws and forgets them in one flush.
 */
#include "engine/render/OrderSorter.h"

#include "engine/render/DepthSort.h"

namespace Tk3D {

void COrderSorter::add(const CVector3<float>& p, COrderedBatch* batch)
{
    // No root is needed, since squares sort in the same order as distances.
    batch->depth = p.x * p.x + p.y * p.y + p.z * p.z;
    m_batches.push_back(batch);
}

void COrderSorter::flush()
{
    if (m_batches.empty())
        return;
    sortFarthestFirst(m_batches.data(), m_batches.size(), [](const COrderedBatch* b) { return b->depth; });
    for (COrderedBatch* b : m_batches)
        b->draw();
    m_batches.clear();
}

} // namespace Tk3D
