#include "platform/newton/src/Math.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace Tk3D::Physics {

bool solve33(const Mat33& m, const Vec3& b, Vec3& x)
{
    const Vec3 c0 = cross(m.r1, m.r2);
    const float det = dot(m.r0, c0);
    if (std::fabs(det) < 1e-30f)
        return false;
    // Cramer's rule through the adjugate.
    const Vec3 c1 = cross(m.r2, m.r0), c2 = cross(m.r0, m.r1);
    const float inv = 1.0f / det;
    x = Vec3(c0.x * b.x + c1.x * b.y + c2.x * b.z, c0.y * b.x + c1.y * b.y + c2.y * b.z,
             c0.z * b.x + c1.z * b.y + c2.z * b.z) *
        inv;
    return true;
}

Mat33 rotationOf(const Quat& q)
{
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    return {{1 - 2 * (yy + zz), 2 * (xy - wz), 2 * (xz + wy)},
            {2 * (xy + wz), 1 - 2 * (xx + zz), 2 * (yz - wx)},
            {2 * (xz - wy), 2 * (yz + wx), 1 - 2 * (xx + yy)}};
}

static Quat normalizedQuat(Quat q)
{
    const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (len <= 0)
        return Quat{};
    const float inv = 1.0f / len;
    return {q.x * inv, q.y * inv, q.z * inv, q.w * inv};
}

Quat quatOf(const Mat33& r)
{
    const float m00 = r.r0.x, m11 = r.r1.y, m22 = r.r2.z;
    const float trace = m00 + m11 + m22;
    Quat q;
    if (trace > 0) {
        const float s = std::sqrt(trace + 1.0f) * 2;
        q = {(r.r2.y - r.r1.z) / s, (r.r0.z - r.r2.x) / s, (r.r1.x - r.r0.y) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
        q = {0.25f * s, (r.r0.y + r.r1.x) / s, (r.r0.z + r.r2.x) / s, (r.r2.y - r.r1.z) / s};
    } else if (m11 > m22) {
        const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
        q = {(r.r0.y + r.r1.x) / s, 0.25f * s, (r.r1.z + r.r2.y) / s, (r.r0.z - r.r2.x) / s};
    } else {
        const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
        q = {(r.r0.z + r.r2.x) / s, (r.r1.z + r.r2.y) / s, 0.25f * s, (r.r1.x - r.r0.y) / s};
    }
    return normalizedQuat(q);
}

#if defined(__SSE2__)

// As below, the four components side by side: each lane adds and subtracts the same products in the
// same order (a negated product added is the product subtracted), so the result is the same bit for bit.
Quat integrate(const Quat& q, const Vec3& w, float dt)
{
    const __m128 qv = _mm_loadu_ps(&q.x);
    const __m128 wv = _mm_setr_ps(w.x, w.y, w.z, 0);
    const __m128 negW = _mm_setr_ps(0, 0, 0, -0.0f); // flips the sign of the fourth lane
    // x: wx qw + wy qz - wz qy, y: wy qw + wz qx - wx qz, z: wz qw + wx qy - wy qx, w: -wx qx - wy qy - wz qz
    const __m128 a = _mm_mul_ps(_mm_xor_ps(_mm_shuffle_ps(wv, wv, _MM_SHUFFLE(0, 2, 1, 0)), negW),
                                _mm_shuffle_ps(qv, qv, _MM_SHUFFLE(0, 3, 3, 3)));
    const __m128 b = _mm_mul_ps(_mm_xor_ps(_mm_shuffle_ps(wv, wv, _MM_SHUFFLE(1, 0, 2, 1)), negW),
                                _mm_shuffle_ps(qv, qv, _MM_SHUFFLE(1, 1, 0, 2)));
    const __m128 c = _mm_mul_ps(_mm_shuffle_ps(wv, wv, _MM_SHUFFLE(2, 1, 0, 2)),
                                _mm_shuffle_ps(qv, qv, _MM_SHUFFLE(2, 0, 2, 1)));
    const __m128 d = _mm_mul_ps(_mm_set1_ps(0.5f * dt), _mm_sub_ps(_mm_add_ps(a, b), c));
    const __m128 sum = _mm_add_ps(qv, d);
    const __m128 sq = _mm_mul_ps(sum, sum);
    const __m128 xy = _mm_add_ss(sq, _mm_shuffle_ps(sq, sq, _MM_SHUFFLE(1, 1, 1, 1)));
    const __m128 xyz = _mm_add_ss(xy, _mm_movehl_ps(sq, sq));
    const __m128 xyzw = _mm_add_ss(xyz, _mm_shuffle_ps(sq, sq, _MM_SHUFFLE(3, 3, 3, 3)));
    const float len = _mm_cvtss_f32(_mm_sqrt_ss(xyzw));
    if (len <= 0)
        return Quat{};
    Quat out;
    _mm_storeu_ps(&out.x, _mm_mul_ps(sum, _mm_set1_ps(1.0f / len)));
    return out;
}

#else

Quat integrate(const Quat& q, const Vec3& w, float dt)
{
    // dq/dt = 1/2 (w, 0) q
    const float h = 0.5f * dt;
    Quat d;
    d.x = h * (w.x * q.w + w.y * q.z - w.z * q.y);
    d.y = h * (w.y * q.w + w.z * q.x - w.x * q.z);
    d.z = h * (w.z * q.w + w.x * q.y - w.y * q.x);
    d.w = h * (-w.x * q.x - w.y * q.y - w.z * q.z);
    return normalizedQuat({q.x + d.x, q.y + d.y, q.z + d.z, q.w + d.w});
}

#endif

void fromRowMatrix(const float* m, Quat& rotation, Vec3& position)
{
    // Row i of the interface matrix is the local axis i in world space: column i of R.
    const Vec3 ax = load3(m + 0).normalized(), ay = load3(m + 4).normalized(), az = load3(m + 8).normalized();
    const Mat33 r{{ax.x, ay.x, az.x}, {ax.y, ay.y, az.y}, {ax.z, ay.z, az.z}};
    rotation = quatOf(r);
    position = load3(m + 12);
}

void toRowMatrix(const Quat& rotation, const Vec3& position, float* m)
{
    toRowMatrix(rotationOf(rotation), position, m);
}

void toRowMatrix(const Mat33& r, const Vec3& position, float* m)
{
#if defined(__SSE__)
    // A row a store, from registers: a caller reading the matrix back right away (a pair or a row at
    // a time) finds each read inside one store. Narrow stores, or a local array copied out in wide
    // loads, would make the reads wait.
    _mm_storeu_ps(m, _mm_setr_ps(r.r0.x, r.r1.x, r.r2.x, 0));
    _mm_storeu_ps(m + 4, _mm_setr_ps(r.r0.y, r.r1.y, r.r2.y, 0));
    _mm_storeu_ps(m + 8, _mm_setr_ps(r.r0.z, r.r1.z, r.r2.z, 0));
    _mm_storeu_ps(m + 12, _mm_setr_ps(position.x, position.y, position.z, 1));
#else
    const float rows[16] = {r.r0.x, r.r1.x, r.r2.x, 0, r.r0.y,     r.r1.y,     r.r2.y,     0,
                            r.r0.z, r.r1.z, r.r2.z, 0, position.x, position.y, position.z, 1};
    for (int i = 0; i < 16; ++i)
        m[i] = rows[i];
#endif
}

Mat33 worldInverseInertia(const Mat33& r, const Vec3& invI)
{
    // R diag(invI) R^T
    auto element = [&](const Vec3& a, const Vec3& b) {
        return a.x * invI.x * b.x + a.y * invI.y * b.y + a.z * invI.z * b.z;
    };
    const float m00 = element(r.r0, r.r0), m01 = element(r.r0, r.r1), m02 = element(r.r0, r.r2);
    const float m11 = element(r.r1, r.r1), m12 = element(r.r1, r.r2), m22 = element(r.r2, r.r2);
    return {{m00, m01, m02}, {m01, m11, m12}, {m02, m12, m22}};
}

} // namespace Tk3D::Physics
