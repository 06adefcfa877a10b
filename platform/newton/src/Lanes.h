// The solver's vectors in SSE registers, x, y, z and a cleared fourth lane, with the operations of
// Math.h done lane by lane: every sum adds the same terms in the same order as the scalar form, so the
// results are the same bit for bit.
#pragma once

#include "platform/newton/src/Math.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace Tk3D::Physics::Lanes {

// A vector of the solver's arrays as x, y, z, 0. Every vector loaded lies inside a struct with at least
// one float after it, so the fourth lane read is the struct's own and is then cleared.
inline __m128 load(const Vec3& v)
{
    return _mm_and_ps(_mm_loadu_ps(&v.x), _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0)));
}

// A vector that is not a field followed by another float (a value on the stack).
inline __m128 loadAlone(const Vec3& v)
{
    return _mm_setr_ps(v.x, v.y, v.z, 0);
}

inline void store(__m128 v, Vec3& out)
{
    _mm_storel_pi(reinterpret_cast<__m64*>(&out.x), v);
    _mm_store_ss(&out.z, _mm_movehl_ps(v, v));
}

// (p.x + p.y) + p.z, as dot() adds.
inline float sum3(__m128 p)
{
    const __m128 xy = _mm_add_ss(p, _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1)));
    return _mm_cvtss_f32(_mm_add_ss(xy, _mm_movehl_ps(p, p)));
}

// dot(a, v) + dot(b, w), the two dot products summed side by side.
inline float dot2(__m128 a, __m128 v, __m128 b, __m128 w)
{
    const __m128 p = _mm_mul_ps(a, v), q = _mm_mul_ps(b, w);
    const __m128 lo = _mm_unpacklo_ps(p, q); // p.x q.x p.y q.y
    const __m128 xy = _mm_add_ps(lo, _mm_movehl_ps(lo, lo));
    const __m128 d = _mm_add_ps(xy, _mm_unpackhi_ps(p, q)); // dot(a, v), dot(b, w)
    return _mm_cvtss_f32(_mm_add_ss(d, _mm_shuffle_ps(d, d, _MM_SHUFFLE(1, 1, 1, 1))));
}

inline __m128 scaled(const Vec3& v, float s)
{
    return _mm_mul_ps(load(v), _mm_set1_ps(s));
}

inline __m128 cross(__m128 a, __m128 b)
{
    const __m128 ayzx = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1)),
                 azxy = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 byzx = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1)),
                 bzxy = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2));
    return _mm_sub_ps(_mm_mul_ps(ayzx, bzxy), _mm_mul_ps(azxy, byzx));
}

// v's lanes in the order `Select` names (_MM_SHUFFLE): the instruction takes it as a constant.
template <int Select>
inline __m128 shuffled(__m128 v)
{
    return _mm_shuffle_ps(v, v, Select);
}

// The first three rows of the interface matrix of the rotation q (row i: column i of rotationOf(q), then
// 0), each entry computed with the same products and sums as rotationOf computes it: a difference
// a - b as a + (-b), which is the same bit for bit.
inline void rotationRows(const Quat& q, __m128 rows[3])
{
    const __m128 v = _mm_loadu_ps(&q.x); // x, y, z, w
    auto signs = [](float a, float b, float c) { return _mm_setr_ps(a, b, c, 0.0f); };
    const __m128 one = _mm_set1_ps(1.0f), two = _mm_set1_ps(2.0f);
    const __m128 keep = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    // Lane d of row i is on the diagonal: 1 - 2 (a + b); elsewhere 2 (a +- b).
    auto row = [&](__m128 a, __m128 b, __m128 sign, int diagonal) {
        const __m128 t = _mm_mul_ps(two, _mm_add_ps(a, _mm_xor_ps(b, sign)));
        const __m128 lane = _mm_castsi128_ps(
            _mm_setr_epi32(diagonal == 0 ? -1 : 0, diagonal == 1 ? -1 : 0, diagonal == 2 ? -1 : 0, 0));
        const __m128 onDiagonal = _mm_sub_ps(one, t);
        return _mm_and_ps(keep, _mm_or_ps(_mm_and_ps(lane, onDiagonal), _mm_andnot_ps(lane, t)));
    };
    // Column 0: 1 - 2 (yy + zz), 2 (xy + wz), 2 (xz - wy).
    rows[0] = row(_mm_mul_ps(shuffled<_MM_SHUFFLE(3, 0, 0, 1)>(v), shuffled<_MM_SHUFFLE(3, 2, 1, 1)>(v)),
                  _mm_mul_ps(shuffled<_MM_SHUFFLE(3, 3, 3, 2)>(v), shuffled<_MM_SHUFFLE(3, 1, 2, 2)>(v)),
                  signs(0.0f, 0.0f, -0.0f), 0);
    // Column 1: 2 (xy - wz), 1 - 2 (xx + zz), 2 (yz + wx).
    rows[1] = row(_mm_mul_ps(shuffled<_MM_SHUFFLE(3, 1, 0, 0)>(v), shuffled<_MM_SHUFFLE(3, 2, 0, 1)>(v)),
                  _mm_mul_ps(shuffled<_MM_SHUFFLE(3, 3, 2, 3)>(v), shuffled<_MM_SHUFFLE(3, 0, 2, 2)>(v)),
                  signs(-0.0f, 0.0f, 0.0f), 1);
    // Column 2: 2 (xz + wy), 2 (yz - wx), 1 - 2 (xx + yy).
    rows[2] = row(_mm_mul_ps(shuffled<_MM_SHUFFLE(3, 0, 1, 0)>(v), shuffled<_MM_SHUFFLE(3, 0, 2, 2)>(v)),
                  _mm_mul_ps(shuffled<_MM_SHUFFLE(3, 1, 3, 3)>(v), shuffled<_MM_SHUFFLE(3, 1, 0, 1)>(v)),
                  signs(0.0f, -0.0f, 0.0f), 2);
}

// A matrix by its columns, so that m * v = (c0 v.x + c1 v.y) + c2 v.z: lane by lane the sum of dot(row, v).
struct Columns {
    __m128 c0, c1, c2;
    explicit Columns(const Mat33& m)
    {
        __m128 r0 = load(m.r0), r1 = load(m.r1), r2 = load(m.r2), r3 = _mm_setzero_ps();
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        c0 = r0;
        c1 = r1;
        c2 = r2;
    }
    __m128 operator*(__m128 v) const
    {
        const __m128 x = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0)),
                     y = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)),
                     z = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, x), _mm_mul_ps(c1, y)), _mm_mul_ps(c2, z));
    }
};

} // namespace Tk3D::Physics::Lanes

#endif
