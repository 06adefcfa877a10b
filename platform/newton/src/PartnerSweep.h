// The step's dynamic bodies ordered along the table's length (z), so that the bodies a body may touch
// are found without a distance test against every other body. The order is kept from step to step
// and mended by an insertion sort, as bodies move little in a step. The lists it gives are a superset
// of the pairs the exact test accepts, in the partners' own order (PartnerSweep.cpp).
#pragma once

#include "platform/newton/src/Array.h"
#include "platform/newton/src/Math.h"

namespace Tk3D::Physics {

struct Partner;

class PartnerSweep {
public:
    void setAllocator(const Allocator* allocator);
    // Orders the step's partners; call after they are built.
    void build(const Array<Partner>& partners);
    // Partner p's sweep grew (a body woken in the step).
    void grew(const Array<Partner>& partners, int p);
    // The partners whose z reach overlaps that of a body centred at `centre` with this radius and
    // sweep, in ascending index; every partner when a position is not a number.
    const Array<int>& near(const Array<Partner>& partners, const Vec3& centre, float radius, float sweep);

private:
    Array<int> m_order;    // partner indices by ascending z
    Array<float> m_z;      // in m_order's order
    Array<float> m_extent; // per partner: its radius and sweep, widened beyond any rounding
    Array<int> m_near;     // the last list given
    float m_maxExtent = 0;
    bool m_ordered = false; // false: a position or extent is not a number
};

} // namespace Tk3D::Physics
