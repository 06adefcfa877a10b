// Bounding volumes for culling, picking and queries: the axis-aligned box CBoundingBox and the
// convex polytope JBoundingPolytope, plus the segment-against-sphere test.
#pragma once

#include <cfloat>
#include <vector>

#include "engine/core/JClass.h"
#include "engine/core/Math.h"
#include "engine/core/ValueDefault.h"

namespace Tk3D {

// Axis-aligned box: min x, y, z then max x, y, z. The empty box has min = +FLT_MAX and
// max = -FLT_MAX, so that extending it by a point gives that point.
template <class T = float>
struct CBoundingBox {
    CVector3<T> min{FLT_MAX, FLT_MAX, FLT_MAX};
    CVector3<T> max{-FLT_MAX, -FLT_MAX, -FLT_MAX};

    constexpr CBoundingBox() = default;
    constexpr CBoundingBox(const CVector3<T>& min_, const CVector3<T>& max_) : min(min_), max(max_) {}

    static constexpr CBoundingBox empty() { return CBoundingBox(); }
    // The clip-space box: (-1, -1, 0) to (1, 1, 1).
    static constexpr CBoundingBox clipSpace() { return {{-1, -1, 0}, {1, 1, 1}}; }

    bool operator==(const CBoundingBox& o) const { return min == o.min && max == o.max; }
    // max >= min on all three axes.
    bool isNonEmpty() const { return max.x >= min.x && max.y >= min.y && max.z >= min.z; }

    // Component 0-5: min x, y, z, max x, y, z.
    T component(unsigned i) const
    {
        const CVector3<T>& v = i < 3 ? min : max;
        const unsigned axis = i % 3;
        return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
    }

    void extend(const CVector3<T>& p);
    void merge(const CBoundingBox& other);
    // min <= p < max on every axis (the max side is exclusive).
    bool contains(const CVector3<T>& p) const;
    // True when the segment from a to b enters the box through one of its faces; t receives the
    // fraction along the segment and normal the outward normal of the entry face (both optional).
    bool intersectSegment(const CVector3<T>& a, const CVector3<T>& b, float* t = nullptr,
                          CVector3<T>* normal = nullptr) const;
    // Extends this box by the eight corners of `other`, each transformed by `m`.
    void extendByTransformedBox(const CBoundingBox& other, const CMatrix& m);
};

using CBoundingBoxf = CBoundingBox<float>;
template <>
void CBoundingBox<float>::extend(const CVector3<float>& p);
template <>
void CBoundingBox<float>::merge(const CBoundingBox<float>& other);
template <>
bool CBoundingBox<float>::contains(const CVector3<float>& p) const;
template <>
bool CBoundingBox<float>::intersectSegment(const CVector3<float>& a, const CVector3<float>& b, float* t,
                                           CVector3<float>* normal) const;
template <>
void CBoundingBox<float>::extendByTransformedBox(const CBoundingBox<float>& other, const CMatrix& m);
static_assert(sizeof(CBoundingBoxf) == 24);

// A box value's cache starts as (-1, -1, -1)..(1, 1, 1).
template <>
struct CValueDefault<CBoundingBoxf> {
    static CBoundingBoxf make() { return {{-1, -1, -1}, {1, 1, 1}}; }
};

// Free-function forms of the box operations.
inline void extend(CBoundingBoxf& box, const CVector3f& p)
{
    box.extend(p);
}
inline void merge(CBoundingBoxf& box, const CBoundingBoxf& other)
{
    box.merge(other);
}
inline bool contains(const CBoundingBoxf& box, const CVector3f& p)
{
    return box.contains(p);
}
inline bool intersectSegment(const CBoundingBoxf& box, const CVector3f& a, const CVector3f& b, float* t,
                             CVector3f* normal)
{
    return box.intersectSegment(a, b, t, normal);
}
inline void extendByTransformedBox(CBoundingBoxf& box, const CBoundingBoxf& other, const CMatrix& m)
{
    box.extendByTransformedBox(other, m);
}
// The box transformed by a matrix: the axis-aligned box around the eight corners of `box`, each
// transformed by `m` as a point. An empty box stays empty.
inline CBoundingBoxf transformedBox(const CBoundingBoxf& box, const CMatrix& m)
{
    CBoundingBoxf result;
    if (box.isNonEmpty())
        result.extendByTransformedBox(box, m);
    return result;
}

class JCamera;

// A convex volume: the points p with a*x + b*y + c*z + d > 0 for every plane (normals inwards).
class JBoundingPolytope : public JClass {
public:
    using Plane = CVector4f;

    JBoundingPolytope() = default;
    // Six planes in the order min x, max x, min y, max y, min z, max z.
    explicit JBoundingPolytope(const CBoundingBoxf& box);
    JBoundingPolytope(const JBoundingPolytope& other) : JClass(), m_planes(other.m_planes) {}
    JBoundingPolytope& operator=(const JBoundingPolytope& other)
    {
        m_planes = other.m_planes;
        m_dirty = true;
        return *this;
    }

    const std::vector<Plane>& planes() const { return m_planes; }
    void setPlanes(const std::vector<Plane>& planes)
    {
        m_planes = planes;
        m_dirty = true;
    }
    // Marks the planes changed (the corner table is rebuilt before the next test).
    void markChanged() { m_dirty = true; }

    // Every plane := plane transformed by m (as D3DXPlaneTransform). To move the polytope from
    // space S to space T, pass the transpose of the matrix that maps T to S.
    void transformPlanes(const CMatrix& m);
    void normalizePlanes();

    // False when the box lies wholly outside a selected plane (bit i selects plane i). The output
    // mask, when given, starts as the plane mask and loses the bits of the planes the box lies
    // wholly inside of: pass it as the plane mask for boxes inside this one.
    virtual bool testBox(const CBoundingBoxf& box, unsigned planeMask, unsigned* outputMask = nullptr);

    // The view frustum of the camera in camera space (planes left, right, bottom, top, near, far);
    // without a camera the clip-space polytope.
    void makeFrustumPolytope(JCamera* camera);

private:
    void rebuildCorners();

    std::vector<Plane> m_planes;
    // Per plane: box components (0-5) of the far corner (x, y, z) and of the near corner.
    std::vector<unsigned char> m_corners;
    bool m_dirty = true;
};

// A sphere (centre x, y, z, radius) touches the segment from a to b when the squared distance from
// the centre to the segment is below the squared radius. A segment of length 0 is the point a.
bool sphereTouchesSegment(const CVector4f& sphere, const CVector3f& a, const CVector3f& b);

// The plane normalised by the length of its normal (as D3DXPlaneNormalize).
CVector4f normalizePlane(const CVector4f& plane);

} // namespace Tk3D
