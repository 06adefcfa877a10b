// Small math of the physics layer over the engine's vector type: 3x3 matrices, rotations kept as
// unit quaternions (column convention inside, v_world = R v_local) and the conversions to the
// row-vector 4x4 matrices of the interface.
#pragma once

#include "engine/core/Math.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace Tk3D::Physics {

using Vec3 = CVector3f;

// Plain minimum and maximum (the C library's fmin and fmax are calls, and NaN-aware).
inline float minf(float a, float b)
{
    return b < a ? b : a;
}
inline float maxf(float a, float b)
{
    return a < b ? b : a;
}
inline Vec3 load3(const float* p)
{
    return {p[0], p[1], p[2]};
}
// A vector a caller has only just written, float by float, in its own array: read float by float
// too (volatile keeps the compiler from merging the reads into a wider one, which would wait for
// those stores).
inline Vec3 loadFresh3(const float* p)
{
    const volatile float* v = p;
    return {v[0], v[1], v[2]};
}
inline void store3(const Vec3& v, float* p)
{
    p[0] = v.x;
    p[1] = v.y;
    p[2] = v.z;
}
inline float dot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 cross(const Vec3& a, const Vec3& b)
{
    return a.cross(b);
}
inline Vec3 minVec(const Vec3& a, const Vec3& b)
{
    return {minf(a.x, b.x), minf(a.y, b.y), minf(a.z, b.z)};
}
inline Vec3 maxVec(const Vec3& a, const Vec3& b)
{
    return {maxf(a.x, b.x), maxf(a.y, b.y), maxf(a.z, b.z)};
}
// Some unit vector perpendicular to the unit vector n.
inline Vec3 perpendicular(const Vec3& n)
{
    const Vec3 t = std::fabs(n.x) < 0.57735f ? Vec3(0, n.z, -n.y) : Vec3(n.y, -n.x, 0);
    return t.normalized();
}

// 3x3 matrix by rows.
struct Mat33 {
    Vec3 r0, r1, r2;
    Vec3 operator*(const Vec3& v) const { return {dot(r0, v), dot(r1, v), dot(r2, v)}; }
};

inline Mat33 diagonal(float s)
{
    return {{s, 0, 0}, {0, s, 0}, {0, 0, s}};
}
inline Mat33 operator+(const Mat33& a, const Mat33& b)
{
    return {a.r0 + b.r0, a.r1 + b.r1, a.r2 + b.r2};
}
inline Mat33 operator-(const Mat33& a, const Mat33& b)
{
    return {a.r0 - b.r0, a.r1 - b.r1, a.r2 - b.r2};
}
// The cross-product matrix: skew(a) * v = a x v.
inline Mat33 skew(const Vec3& a)
{
    return {{0, -a.z, a.y}, {a.z, 0, -a.x}, {-a.y, a.x, 0}};
}
inline Mat33 multiply(const Mat33& a, const Mat33& b)
{
    const Vec3 c0(b.r0.x, b.r1.x, b.r2.x), c1(b.r0.y, b.r1.y, b.r2.y), c2(b.r0.z, b.r1.z, b.r2.z);
    return {{dot(a.r0, c0), dot(a.r0, c1), dot(a.r0, c2)},
            {dot(a.r1, c0), dot(a.r1, c1), dot(a.r1, c2)},
            {dot(a.r2, c0), dot(a.r2, c1), dot(a.r2, c2)}};
}
// Solves m x = b; false when m is singular.
bool solve33(const Mat33& m, const Vec3& b, Vec3& x);

// Unit quaternion (x, y, z, w) of a rotation.
struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
};

// Whether two quaternions hold the same bits (a NaN equals itself, 0 differs from -0), compared
// float by float rather than through the C library's memcmp.
inline bool sameBits(const Quat& a, const Quat& b)
{
    return std::bit_cast<std::uint32_t>(a.x) == std::bit_cast<std::uint32_t>(b.x) &&
           std::bit_cast<std::uint32_t>(a.y) == std::bit_cast<std::uint32_t>(b.y) &&
           std::bit_cast<std::uint32_t>(a.z) == std::bit_cast<std::uint32_t>(b.z) &&
           std::bit_cast<std::uint32_t>(a.w) == std::bit_cast<std::uint32_t>(b.w);
}

// Rotation matrix (column convention) of a unit quaternion.
Mat33 rotationOf(const Quat& q);
// Quaternion of an orthonormal rotation (column convention); tolerant of slightly skewed input.
Quat quatOf(const Mat33& r);
// Advances q by the world angular velocity w over dt and renormalises.
Quat integrate(const Quat& q, const Vec3& w, float dt);

// Interface matrix (16 floats, row-vector convention, row 3 the translation) to rotation and back.
void fromRowMatrix(const float* m, Quat& rotation, Vec3& position);
void toRowMatrix(const Quat& rotation, const Vec3& position, float* m);
void toRowMatrix(const Mat33& rotation, const Vec3& position, float* m);

// Inverse of an inertia with principal moments invI (already inverted) about the local axes of r.
Mat33 worldInverseInertia(const Mat33& r, const Vec3& invI);

} // namespace Tk3D::Physics
