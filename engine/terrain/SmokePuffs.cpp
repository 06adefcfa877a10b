/*
 * Derives every puff from its index and the time alone, so nothing is carried from one frame to
 * the next. build() works out the age first, since position, opacity and size follow from it, then
 * sorts by depth and writes the corners in that order. The shared buffer's built flag tells
 * callers whether this frame's work is done.
 */
#include "engine/terrain/SmokePuffs.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Tk3D::Terrain {

int32_t smokePuffAge(uint64_t nowMs, int index)
{
    return int32_t((nowMs + uint64_t(kSmokePuffSpacingMs) * uint64_t(index)) % uint64_t(kSmokeCycleMs));
}

// Drift grows with the square of the age, rise linearly: at 40000 ms the spread is 1e8, so x is 10
// ± 2, z within ± 2 and y 7.5.
CVector3f smokePuffPosition(int index, int32_t age)
{
    const double t = age;
    const double spread = t * t * 0.0625;
    return {float((std::sin(5.0 * index) * 2e-8 + 1e-7) * spread), float(t * 0.0001875),
            float(std::sin(7.0 * index) * 2e-8 * spread)};
}

float smokePuffOpacity(int32_t age)
{
    const double t = age;
    if (age < kSmokePuffSpacingMs)
        return float(0.8 * t / 2000.0);
    return float(0.8 - 0.8 * t * t / 1.6e9);
}

uint32_t smokePuffColour(int32_t age)
{
    const double a = std::clamp(double(smokePuffOpacity(age)), 0.0, 1.0);
    // The factor is 0xFF000000, too large for int32_t. The mask leaves floor(a · 255) in the top
    // byte: 0.5 gives 0x7F000000.
    return uint32_t(int64_t(std::floor(a * 4278190080.0))) & 0xFF000000u;
}

float smokePuffHalfSize(int32_t age)
{
    return float(age * 0.000039 + 0.5);
}

void CSmokePuffBuffer::build(uint64_t nowMs, const CMatrix* world, const CMatrix* fromCamera)
{
    m_box = CBoundingBoxf::empty();
    for (int i = 0; i < kSmokePuffCount; ++i) {
        CSmokePuff& puff = m_puffs[size_t(i)];
        puff.age = smokePuffAge(nowMs, i);
        puff.position = smokePuffPosition(i, puff.age);
        puff.depth = world ? world->transformCoord(puff.position).z : puff.position.z;
        m_box.extend(puff.position);
        m_order[size_t(i)] = i;
    }
    const CVector3f margin{kSmokeBoxMargin, kSmokeBoxMargin, kSmokeBoxMargin};
    m_box.min -= margin;
    m_box.max += margin;
    std::stable_sort(m_order.begin(), m_order.end(),
                     [this](int a, int b) { return m_puffs[size_t(a)].depth > m_puffs[size_t(b)].depth; });

    CVector3f axis{0, 0, 1};
    if (fromCamera) {
        const CVector3f row{fromCamera->_31, fromCamera->_32, fromCamera->_33};
        // A zero row has no direction, so the default axis stays.
        if (row.lengthSquared() > 0)
            axis = row.normalized();
    }
    CVector3f u, v;
    perpendicularAxes(axis, u, v);

    constexpr double kPi = std::numbers::pi;
    // 50000 · 0.00004 is 2, one full turn, so the spin wraps without a jump. The sine offset below
    // uses the puff's index, not its sorted place, so reordering does not twist a puff.
    const double spin = double(nowMs % 50000u) * 0.00004 * kPi;
    CSmokeVertex* out = m_vertices.data();
    for (int k : m_order) {
        const CSmokePuff& puff = m_puffs[size_t(k)];
        const uint32_t colour = smokePuffColour(puff.age);
        const float s = smokePuffHalfSize(puff.age);
        const CMatrix r = CMatrix::rotationAxis(axis, float(spin + std::sin(13.0 * k) * 2.0 * kPi));
        const CVector3f a = r.transformNormal(u + v) * s;
        const CVector3f b = r.transformNormal(u - v) * s;
        *out++ = {puff.position + a, colour, 0, 0};
        *out++ = {puff.position - b, colour, 1, 0};
        *out++ = {puff.position - a, colour, 1, 1};
        *out++ = {puff.position + b, colour, 0, 1};
    }
    m_built = true;
}

CSmokePuffBuffer& sharedSmokePuffs()
{
    static CSmokePuffBuffer buffer;
    return buffer;
}

} // namespace Tk3D::Terrain
