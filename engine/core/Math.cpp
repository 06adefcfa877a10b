/*
 * Implements the matrix builders, products, inversion and transforms, plus the helper for axes
 * across a direction. Everything follows the row-vector convention, so the rows of a matrix are
 * the images of the x, y and z axes and the fourth row is the offset. The functions keep no shared
 * state and return new values, except where a result goes out through a reference. determinant()
 * is a by-product of inverse(), and transformCoord() builds on transform().
 */
#include "engine/core/Math.h"

namespace Tk3D {

void perpendicularAxes(const CVector3f& n, CVector3f& u, CVector3f& v)
{
    const float magnitudes[3] = {std::fabs(n.x), std::fabs(n.y), std::fabs(n.z)};
    int largest = 0;
    float best = 0;
    for (int i = 0; i < 3; ++i) {
        if (magnitudes[i] > best) {
            best = magnitudes[i];
            largest = i;
        }
    }
    // The start axis is never n's dominant one, so the cross product can't vanish for a nonzero n.
    // For n = (0, 0, 1) the start is x, giving v = (0, 1, 0) and u = (-1, 0, 0).
    const CVector3f start = largest == 0 ? CVector3f(0, 0, 1) : CVector3f(1, 0, 0);
    v = n.cross(start);
    u = n.cross(v);
}

bool CMatrix::operator==(const CMatrix& o) const
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (m[r][c] != o.m[r][c])
                return false;
    return true;
}

CMatrix CMatrix::translation(float x, float y, float z)
{
    // Starts as the identity, so only the offset row needs setting.
    CMatrix t;
    t._41 = x;
    t._42 = y;
    t._43 = z;
    return t;
}

CMatrix CMatrix::scaling(float x, float y, float z)
{
    CMatrix s;
    s._11 = x;
    s._22 = y;
    s._33 = z;
    return s;
}

CMatrix CMatrix::rotationX(float a)
{
    const float c = std::cos(a), s = std::sin(a);
    // A quarter turn takes y to z; rotationY takes z to x and rotationZ takes x to y.
    return {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
}

CMatrix CMatrix::rotationY(float a)
{
    const float c = std::cos(a), s = std::sin(a);
    return {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
}

CMatrix CMatrix::rotationZ(float a)
{
    const float c = std::cos(a), s = std::sin(a);
    return {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

CMatrix CMatrix::rotationAxis(const CVector3f& axis, float a)
{
    // The formula holds for unit axes only. A zero axis stays zero and leaves cos(a) on the
    // diagonal, which is no rotation, so callers must pass a nonzero one.
    const CVector3f v = axis.normalized();
    const float c = std::cos(a), s = std::sin(a), t = 1.0f - c;
    return {t * v.x * v.x + c,
            t * v.x * v.y + s * v.z,
            t * v.x * v.z - s * v.y,
            0,
            t * v.x * v.y - s * v.z,
            t * v.y * v.y + c,
            t * v.y * v.z + s * v.x,
            0,
            t * v.x * v.z + s * v.y,
            t * v.y * v.z - s * v.x,
            t * v.z * v.z + c,
            0,
            0,
            0,
            0,
            1};
}

CMatrix CMatrix::rotationQuaternion(const CQuaternionf& q)
{
    // q must be of unit length, as it isn't normalised here. For (0, 0, 0.7071, 0.7071), zz and wz
    // are both 0.5, so the first row becomes (0, 1, 0), matching rotationZ of a quarter turn.
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    return {1 - 2 * (yy + zz),
            2 * (xy + wz),
            2 * (xz - wy),
            0,
            2 * (xy - wz),
            1 - 2 * (xx + zz),
            2 * (yz + wx),
            0,
            2 * (xz + wy),
            2 * (yz - wx),
            1 - 2 * (xx + yy),
            0,
            0,
            0,
            0,
            1};
}

CMatrix CMatrix::lookAtLH(const CVector3f& eye, const CVector3f& at, const CVector3f& up)
{
    // eye and at must differ, and up must not be parallel to the view direction; otherwise an axis
    // becomes zero and the matrix singular.
    const CVector3f z = (at - eye).normalized();
    const CVector3f x = up.cross(z).normalized();
    // Already unit length, because z and x are perpendicular unit vectors.
    const CVector3f y = z.cross(x);
    // The axes stand in columns because the view is the inverse of the camera's rotation, and the
    // last row brings the eye to the origin. An eye at (0, 0, -5) looking at the origin with y up
    // sees the origin at z = 5.
    return {x.x, y.x, z.x, 0, x.y, y.y, z.y, 0, x.z, y.z, z.z, 0, -x.dot(eye), -y.dot(eye), -z.dot(eye), 1};
}

CMatrix CMatrix::perspectiveFovLH(float fovY, float aspect, float zn, float zf)
{
    const float yScale = 1.0f / std::tan(fovY / 2);
    const float xScale = yScale / aspect;
    // Depth after the divide is q - zn * q / z, so zn maps to 0 and zf to 1: with 1 and 101, q is
    // 1.01 and z = 101 gives (102.01 - 1.01) / 101 = 1. The two distances must differ.
    const float q = zf / (zf - zn);
    return {xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, q, 1, 0, 0, -zn * q, 0};
}

CMatrix CMatrix::orthoLH(float w, float h, float zn, float zf)
{
    // Depth is linear here and w stays 1: zn maps to 0, zf to 1, and x = w / 2 to 1.
    const float q = 1.0f / (zf - zn);
    return {2 / w, 0, 0, 0, 0, 2 / h, 0, 0, 0, 0, q, 0, 0, 0, -zn * q, 1};
}

CMatrix CMatrix::operator*(const CMatrix& o) const
{
    // A separate result keeps both operands intact while they are read, which operator*= and
    // squaring a matrix rely on.
    CMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j] + m[i][2] * o.m[2][j] + m[i][3] * o.m[3][j];
    return r;
}

CMatrix CMatrix::transposed() const
{
    CMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = m[j][i];
    return r;
}

float CMatrix::determinant() const
{
    CMatrix unused;
    float det = 0;
    // inverse() stores the determinant before testing for singularity, so its return value can be
    // ignored here.
    inverse(unused, &det);
    return det;
}

bool CMatrix::inverse(CMatrix& out, float* determinant) const
{
    // Cofactor expansion (Laplace over 2x2 minors), in double for the intermediate sums.
    const double a0 = double(m[0][0]) * m[1][1] - double(m[0][1]) * m[1][0];
    const double a1 = double(m[0][0]) * m[1][2] - double(m[0][2]) * m[1][0];
    const double a2 = double(m[0][0]) * m[1][3] - double(m[0][3]) * m[1][0];
    const double a3 = double(m[0][1]) * m[1][2] - double(m[0][2]) * m[1][1];
    const double a4 = double(m[0][1]) * m[1][3] - double(m[0][3]) * m[1][1];
    const double a5 = double(m[0][2]) * m[1][3] - double(m[0][3]) * m[1][2];
    // The a terms are the 2x2 minors of the upper two rows, the b terms those of the lower two,
    // with column pairs in the same order: 01, 02, 03, 12, 13, 23.
    const double b0 = double(m[2][0]) * m[3][1] - double(m[2][1]) * m[3][0];
    const double b1 = double(m[2][0]) * m[3][2] - double(m[2][2]) * m[3][0];
    const double b2 = double(m[2][0]) * m[3][3] - double(m[2][3]) * m[3][0];
    const double b3 = double(m[2][1]) * m[3][2] - double(m[2][2]) * m[3][1];
    const double b4 = double(m[2][1]) * m[3][3] - double(m[2][3]) * m[3][1];
    const double b5 = double(m[2][2]) * m[3][3] - double(m[2][3]) * m[3][2];
    // Each upper minor is paired with the lower minor of the two remaining columns.
    const double det = a0 * b5 - a1 * b4 + a2 * b3 + a3 * b2 - a4 * b1 + a5 * b0;
    if (determinant)
        *determinant = static_cast<float>(det);
    // Only an exact zero or a non-finite value counts as singular. Scaling by 1e-20 on three axes
    // gives 1e-60: it is inverted, though the float determinant reads 0, so test the return value
    // rather than the determinant.
    if (det == 0.0 || !std::isfinite(det))
        return false;
    const double inv = 1.0 / det;
    // Filled apart from out, so a matrix can be inverted into itself.
    CMatrix r;
    r.m[0][0] = float((+m[1][1] * b5 - m[1][2] * b4 + m[1][3] * b3) * inv);
    r.m[0][1] = float((-m[0][1] * b5 + m[0][2] * b4 - m[0][3] * b3) * inv);
    r.m[0][2] = float((+m[3][1] * a5 - m[3][2] * a4 + m[3][3] * a3) * inv);
    r.m[0][3] = float((-m[2][1] * a5 + m[2][2] * a4 - m[2][3] * a3) * inv);
    r.m[1][0] = float((-m[1][0] * b5 + m[1][2] * b2 - m[1][3] * b1) * inv);
    r.m[1][1] = float((+m[0][0] * b5 - m[0][2] * b2 + m[0][3] * b1) * inv);
    r.m[1][2] = float((-m[3][0] * a5 + m[3][2] * a2 - m[3][3] * a1) * inv);
    r.m[1][3] = float((+m[2][0] * a5 - m[2][2] * a2 + m[2][3] * a1) * inv);
    r.m[2][0] = float((+m[1][0] * b4 - m[1][1] * b2 + m[1][3] * b0) * inv);
    r.m[2][1] = float((-m[0][0] * b4 + m[0][1] * b2 - m[0][3] * b0) * inv);
    r.m[2][2] = float((+m[3][0] * a4 - m[3][1] * a2 + m[3][3] * a0) * inv);
    r.m[2][3] = float((-m[2][0] * a4 + m[2][1] * a2 - m[2][3] * a0) * inv);
    r.m[3][0] = float((-m[1][0] * b3 + m[1][1] * b1 - m[1][2] * b0) * inv);
    r.m[3][1] = float((+m[0][0] * b3 - m[0][1] * b1 + m[0][2] * b0) * inv);
    r.m[3][2] = float((-m[3][0] * a3 + m[3][1] * a1 - m[3][2] * a0) * inv);
    r.m[3][3] = float((+m[2][0] * a3 - m[2][1] * a1 + m[2][2] * a0) * inv);
    out = r;
    return true;
}

CVector4f CMatrix::transform(const CVector4f& v) const
{
    return {v.x * _11 + v.y * _21 + v.z * _31 + v.w * _41, v.x * _12 + v.y * _22 + v.z * _32 + v.w * _42,
            v.x * _13 + v.y * _23 + v.z * _33 + v.w * _43, v.x * _14 + v.y * _24 + v.z * _34 + v.w * _44};
}

CVector3f CMatrix::transformCoord(const CVector3f& v) const
{
    const CVector4f r = transform(CVector4f(v, 1.0f));
    // With w = 0 there is nothing to divide by, and the undivided coordinates are returned. A
    // negative w is divided as usual, which flips the signs.
    if (r.w == 0.0f)
        return {r.x, r.y, r.z};
    return {r.x / r.w, r.y / r.w, r.z / r.w};
}

CVector3f CMatrix::transformNormal(const CVector3f& v) const
{
    // The fourth row is left out, so translation has no effect. The result isn't renormalised:
    // scaling by 2 turns (0, 0, 1) into (0, 0, 2).
    return {v.x * _11 + v.y * _21 + v.z * _31, v.x * _12 + v.y * _22 + v.z * _32, v.x * _13 + v.y * _23 + v.z * _33};
}

} // namespace Tk3D
