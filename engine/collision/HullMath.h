// Small vector helpers shared by the hull test and the contact details.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Math.h"

namespace Tk3D::hull {

// Lengths below this count as zero throughout the hull test and the contact details.
constexpr float kTiny = 0.00001f;

inline float component(const CVector3f& v, int i)
{
    return i == 0 ? v.x : i == 1 ? v.y : v.z;
}

// A point under a rigid matrix (no projective divide).
inline CVector3f point(const CMatrix& m, const CVector3f& v)
{
    return m.transformNormal(v) + CVector3f(m._41, m._42, m._43);
}

inline CVector3f unitOrZero(const CVector3f& v)
{
    const float len = v.length();
    return len < kTiny ? CVector3f() : v / len;
}

// Index of the vertex farthest along d; the lowest index wins a tie.
inline uint32_t supportIndex(const std::vector<CVector3f>& vertices, const CVector3f& d)
{
    uint32_t best = 0;
    float bestDot = vertices[0].dot(d);
    for (uint32_t i = 1; i < vertices.size(); ++i) {
        const float t = vertices[i].dot(d);
        if (t > bestDot) {
            best = i;
            bestDot = t;
        }
    }
    return best;
}

} // namespace Tk3D::hull
