// The engine's math value types: plain structures laid out exactly like their D3DX counterparts
// (D3DXVECTOR3, D3DXVECTOR4, D3DXQUATERNION, D3DXMATRIX), so a D3DX function can work on them
// directly on Windows, together with the few operations the engine needs, in portable form.
// Conventions are Direct3D's: row vectors, a point is transformed by the left factor of a product
// first, row 4 of a matrix holds the translation, and projections are left-handed.
#pragma once

#include <cmath>
#include <cstdint>

namespace Tk3D {

template <class T>
struct CVector3 {
    T x, y, z;

    constexpr CVector3() : x(0), y(0), z(0) {}
    constexpr CVector3(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}

    constexpr CVector3 operator+(const CVector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr CVector3 operator-(const CVector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr CVector3 operator-() const { return {-x, -y, -z}; }
    constexpr CVector3 operator*(T s) const { return {x * s, y * s, z * s}; }
    constexpr CVector3 operator/(T s) const { return {x / s, y / s, z / s}; }
    CVector3& operator+=(const CVector3& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    CVector3& operator-=(const CVector3& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    CVector3& operator*=(T s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    constexpr bool operator==(const CVector3& o) const { return x == o.x && y == o.y && z == o.z; }

    constexpr T lengthSquared() const { return x * x + y * y + z * z; }
    T length() const { return std::sqrt(lengthSquared()); }
    constexpr T dot(const CVector3& o) const { return x * o.x + y * o.y + z * o.z; }
    constexpr CVector3 cross(const CVector3& o) const
    {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    // Unit vector in the same direction; the zero vector stays zero.
    CVector3 normalized() const
    {
        const T len = length();
        return len > T(0) ? *this / len : CVector3();
    }
};

template <class T>
constexpr CVector3<T> operator*(T s, const CVector3<T>& v)
{
    return v * s;
}

template <class T>
struct CVector4 {
    T x, y, z, w;

    constexpr CVector4() : x(0), y(0), z(0), w(0) {}
    constexpr CVector4(T x_, T y_, T z_, T w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr CVector4(const CVector3<T>& v, T w_) : x(v.x), y(v.y), z(v.z), w(w_) {}
    constexpr bool operator==(const CVector4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    constexpr T dot(const CVector4& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
};

template <class T>
struct CQuaternion {
    T x, y, z, w;

    constexpr CQuaternion() : x(0), y(0), z(0), w(1) {}
    constexpr CQuaternion(T x_, T y_, T z_, T w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr bool operator==(const CQuaternion& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    constexpr T dot(const CQuaternion& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }

    static constexpr CQuaternion identity() { return {0, 0, 0, 1}; }
    // Rotation by `angle` radians about `axis` (need not be unit length).
    static CQuaternion rotationAxis(const CVector3<T>& axis, T angle)
    {
        const CVector3<T> n = axis.normalized();
        const T s = std::sin(angle / 2);
        return {n.x * s, n.y * s, n.z * s, std::cos(angle / 2)};
    }
    // D3DX order: roll about z, then pitch about x, then yaw about y.
    static CQuaternion rotationYawPitchRoll(T yaw, T pitch, T roll)
    {
        const T sy = std::sin(yaw / 2), cy = std::cos(yaw / 2);
        const T sp = std::sin(pitch / 2), cp = std::cos(pitch / 2);
        const T sr = std::sin(roll / 2), cr = std::cos(roll / 2);
        return {cy * sp * cr + sy * cp * sr, sy * cp * cr - cy * sp * sr, cy * cp * sr - sy * sp * cr,
                cy * cp * cr + sy * sp * sr};
    }
    CQuaternion normalized() const
    {
        const T len = std::sqrt(dot(*this));
        return len > T(0) ? CQuaternion{x / len, y / len, z / len, w / len} : CQuaternion{0, 0, 0, 0};
    }
    constexpr CQuaternion conjugate() const { return {-x, -y, -z, w}; }
    // D3DXQuaternionMultiply order: the rotation of *this followed by that of o.
    constexpr CQuaternion operator*(const CQuaternion& o) const
    {
        return {o.w * x + o.x * w + o.y * z - o.z * y, o.w * y - o.x * z + o.y * w + o.z * x,
                o.w * z + o.x * y - o.y * x + o.z * w, o.w * w - o.x * x - o.y * y - o.z * z};
    }
    // Spherical interpolation along the shorter arc, as D3DXQuaternionSlerp.
    static CQuaternion slerp(const CQuaternion& a, const CQuaternion& b, T t);
};

using CVector3f = CVector3<float>;
using CVector4f = CVector4<float>;
using CQuaternionf = CQuaternion<float>;

struct alignas(16) CMatrix {
    union {
        struct {
            float _11, _12, _13, _14;
            float _21, _22, _23, _24;
            float _31, _32, _33, _34;
            float _41, _42, _43, _44;
        };
        float m[4][4];
    };

    constexpr CMatrix() : m{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}} {}
    constexpr CMatrix(float a11, float a12, float a13, float a14, float a21, float a22, float a23, float a24, float a31,
                      float a32, float a33, float a34, float a41, float a42, float a43, float a44)
        : m{{a11, a12, a13, a14}, {a21, a22, a23, a24}, {a31, a32, a33, a34}, {a41, a42, a43, a44}}
    {
    }

    float& operator()(int row, int col) { return m[row][col]; }
    float operator()(int row, int col) const { return m[row][col]; }
    bool operator==(const CMatrix& o) const;

    static constexpr CMatrix identity() { return CMatrix(); }
    static CMatrix translation(float x, float y, float z);
    static CMatrix scaling(float x, float y, float z);
    static CMatrix rotationX(float angle);
    static CMatrix rotationY(float angle);
    static CMatrix rotationZ(float angle);
    // Rotation by `angle` radians about `axis` (normalised here), as D3DXMatrixRotationAxis.
    static CMatrix rotationAxis(const CVector3f& axis, float angle);
    static CMatrix rotationQuaternion(const CQuaternionf& q);
    static CMatrix lookAtLH(const CVector3f& eye, const CVector3f& at, const CVector3f& up);
    static CMatrix perspectiveFovLH(float fovY, float aspect, float zn, float zf);
    static CMatrix orthoLH(float w, float h, float zn, float zf);

    CMatrix operator*(const CMatrix& o) const; // *this applied first, then o
    CMatrix& operator*=(const CMatrix& o) { return *this = *this * o; }
    CMatrix transposed() const;
    // Inverse of a general matrix; returns false (and leaves `out` untouched) when it is singular.
    bool inverse(CMatrix& out, float* determinant = nullptr) const;
    float determinant() const;
    bool isIdentity() const { return *this == CMatrix(); }

    // Point (w = 1) transformed and divided by the resulting w, as D3DXVec3TransformCoord.
    CVector3f transformCoord(const CVector3f& v) const;
    // Direction (w = 0), as D3DXVec3TransformNormal.
    CVector3f transformNormal(const CVector3f& v) const;
    CVector4f transform(const CVector4f& v) const;
};
static_assert(sizeof(CMatrix) == 64, "CMatrix must match D3DXMATRIX");
static_assert(sizeof(CVector3f) == 12 && sizeof(CVector4f) == 16 && sizeof(CQuaternionf) == 16);

// Plane (a, b, c, d) transformed by a matrix, as D3DXPlaneTransform: the matrix given must be the
// transpose of the inverse of the point transform.
inline CVector4f transformPlane(const CVector4f& plane, const CMatrix& m)
{
    return m.transform(plane);
}

// Two axes across the direction `n` (which must not be the zero vector), for laying out a quad that
// faces along it. u starts as the x axis, or the z axis when x is n's largest component (by
// magnitude, the first of equals winning); then v = n × u and u = n × v. Neither is normalised:
// for a unit n both have the length of the sine of the angle between n and that start axis.
void perpendicularAxes(const CVector3f& n, CVector3f& u, CVector3f& v);

template <class T>
CQuaternion<T> CQuaternion<T>::slerp(const CQuaternion& a, const CQuaternion& b, T t)
{
    T cosom = a.dot(b);
    CQuaternion bb = b;
    if (cosom < T(0)) {
        cosom = -cosom;
        bb = {-b.x, -b.y, -b.z, -b.w};
    }
    T s0 = T(1) - t, s1 = t;
    if (T(1) - cosom > T(1e-6)) {
        const T omega = std::acos(cosom);
        const T sinom = std::sin(omega);
        s0 = std::sin((T(1) - t) * omega) / sinom;
        s1 = std::sin(t * omega) / sinom;
    }
    return {s0 * a.x + s1 * bb.x, s0 * a.y + s1 * bb.y, s0 * a.z + s1 * bb.z, s0 * a.w + s1 * bb.w};
}

} // namespace Tk3D
