#include "platform/newton/src/PartnerSweep.h"

#include "platform/newton/src/World.h"

#include <cmath>

namespace Tk3D::Physics {

namespace {

// A pair whose z distance exceeds the sum of both extents is farther apart than the sum of their
// radii and sweeps by a thousandth of it, far beyond the rounding of the exact test.
float extentOf(const Partner& p)
{
    return (p.radius + p.sweep) * 1.001f;
}

} // namespace

void PartnerSweep::setAllocator(const Allocator* allocator)
{
    m_order.setAllocator(allocator);
    m_z.setAllocator(allocator);
    m_extent.setAllocator(allocator);
    m_near.setAllocator(allocator);
}

void PartnerSweep::build(const Array<Partner>& partners)
{
    const int n = partners.size();
    if (m_order.size() != n) {
        m_order.resize(n);
        for (int i = 0; i < n; ++i)
            m_order[i] = i;
    }
    m_extent.resize(n);
    m_z.resize(n);
    m_maxExtent = 0;
    m_ordered = true;
    for (int i = 0; i < n; ++i) {
        m_extent[i] = extentOf(partners[i]);
        m_ordered = m_ordered && std::isfinite(partners[i].centre.z) && std::isfinite(m_extent[i]);
        m_maxExtent = maxf(m_maxExtent, m_extent[i]);
    }
    if (!m_ordered)
        return;
    for (int k = 1; k < n; ++k) {
        const int p = m_order[k];
        const float z = partners[p].centre.z;
        int j = k;
        for (; j > 0 && partners[m_order[j - 1]].centre.z > z; --j)
            m_order[j] = m_order[j - 1];
        m_order[j] = p;
    }
    for (int k = 0; k < n; ++k)
        m_z[k] = partners[m_order[k]].centre.z;
}

void PartnerSweep::grew(const Array<Partner>& partners, int p)
{
    m_extent[p] = extentOf(partners[p]);
    m_ordered = m_ordered && std::isfinite(m_extent[p]);
    m_maxExtent = maxf(m_maxExtent, m_extent[p]);
}

const Array<int>& PartnerSweep::near(const Array<Partner>& partners, const Vec3& centre, float radius, float sweep)
{
    m_near.clear();
    const int n = partners.size();
    const float extent = (radius + sweep) * 1.001f;
    if (!m_ordered || !std::isfinite(centre.z) || !std::isfinite(extent)) {
        for (int i = 0; i < n; ++i)
            m_near.push(i);
        return m_near;
    }
    // The first partner at or above the lowest z in reach, by bisection.
    const float low = centre.z - extent - m_maxExtent, high = centre.z + extent + m_maxExtent;
    int first = 0, count = n;
    while (count > 0) {
        const int half = count / 2;
        if (m_z[first + half] < low) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    for (int k = first; k < n && m_z[k] <= high; ++k) {
        const int p = m_order[k];
        if (std::fabs(m_z[k] - centre.z) <= extent + m_extent[p]) {
            // Kept in ascending index: the lists are short.
            m_near.push(p);
            for (int j = m_near.size() - 1; j > 0 && m_near[j - 1] > p; --j) {
                m_near[j] = m_near[j - 1];
                m_near[j - 1] = p;
            }
        }
    }
    return m_near;
}

} // namespace Tk3D::Physics
