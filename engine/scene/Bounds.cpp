/*
 * Implements the float box operations and the plane-based volume that culling tests boxes against.
 * A polytope is built from a box or given planes, moved between spaces by transforming those
 * planes, and then asked about boxes through testBox. That test relies on a table of box corners
 * per plane, which depends on the signs of the plane normals; changes to the planes set a dirty
 * flag and the next test with a nonzero mask rebuilds the table. Frustums are made the same way,
 * starting from the clip-space box.
 */
#include "engine/scene/Bounds.h"

#include <cmath>

#include "engine/scene/Camera.h"

namespace Tk3D {

namespace {

float& axisRef(CVector3f& v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

float axisOf(const CVector3f& v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

} // namespace

// Both sides of an axis are tested independently, without else, because the first point added to
// an empty box must become its min and its max.
template <>
void CBoundingBox<float>::extend(const CVector3f& p)
{
    if (p.x < min.x)
        min.x = p.x;
    if (p.x > max.x)
        max.x = p.x;
    if (p.y < min.y)
        min.y = p.y;
    if (p.y > max.y)
        max.y = p.y;
    if (p.z < min.z)
        min.z = p.z;
    if (p.z > max.z)
        max.z = p.z;
}

template <>
void CBoundingBox<float>::merge(const CBoundingBox& o)
{
    min = {std::fmin(min.x, o.min.x), std::fmin(min.y, o.min.y), std::fmin(min.z, o.min.z)};
    max = {std::fmax(max.x, o.max.x), std::fmax(max.y, o.max.y), std::fmax(max.z, o.max.z)};
}

template <>
bool CBoundingBox<float>::contains(const CVector3f& p) const
{
    // With the max side exclusive, a point on the face shared by two adjoining boxes belongs to
    // one of them, and a box of zero thickness contains nothing.
    return min.x <= p.x && p.x < max.x && min.y <= p.y && p.y < max.y && min.z <= p.z && p.z < max.z;
}

// On each axis only the face turned towards a can be an entry face, so a segment that starts
// strictly inside gives false. For a box from 0 to 1 on all axes, a = (-1, 0.5, 0.5) and b = (3,
// 0.5, 0.5) give da = 4, face = 0, t = 0.25 and normal (-1, 0, 0). The outputs are written on a
// hit only.
template <>
bool CBoundingBox<float>::intersectSegment(const CVector3f& a, const CVector3f& b, float* t, CVector3f* normal) const
{
    const CVector3f d = b - a;
    for (int axis = 0; axis < 3; ++axis) {
        const float da = axisOf(d, axis), aa = axisOf(a, axis), ba = axisOf(b, axis);
        float face;
        float outward;
        if (da > 0) {
            face = axisOf(min, axis);
            if (!(aa <= face && face <= ba))
                continue;
            outward = -1;
        } else if (da < 0) {
            face = axisOf(max, axis);
            if (!(ba <= face && face <= aa))
                continue;
            outward = 1;
        } else {
            continue;
        }
        const float s = (face - aa) / da;
        const CVector3f p = a + d * s;
        bool inside = true;
        for (int other = 0; other < 3 && inside; ++other) {
            // The face's own axis is left out: rounding in p could put it just off the face and
            // lose a real hit.
            if (other == axis)
                continue;
            const float c = axisOf(p, other);
            inside = axisOf(min, other) <= c && c <= axisOf(max, other);
        }
        if (!inside)
            continue;
        if (t)
            *t = s;
        if (normal) {
            *normal = CVector3f();
            axisRef(*normal, axis) = outward;
        }
        return true;
    }
    return false;
}

template <>
void CBoundingBox<float>::extendByTransformedBox(const CBoundingBox& other, const CMatrix& m)
{
    // Bits 0, 1 and 2 of k pick max over min for x, y and z; k = 5 is (max.x, min.y, max.z).
    for (int k = 0; k < 8; ++k) {
        const CVector3f corner((k & 1) ? other.max.x : other.min.x, (k & 2) ? other.max.y : other.min.y,
                               (k & 4) ? other.max.z : other.min.z);
        extend(m.transformCoord(corner));
    }
}

CVector4f normalizePlane(const CVector4f& p)
{
    const float length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    // A plane without a normal is returned unchanged rather than divided by 0.
    if (length == 0.0f)
        return p;
    return {p.x / length, p.y / length, p.z / length, p.w / length};
}

JBoundingPolytope::JBoundingPolytope(const CBoundingBoxf& box)
    : m_planes{{1, 0, 0, -box.min.x}, {-1, 0, 0, box.max.x}, {0, 1, 0, -box.min.y},
               {0, -1, 0, box.max.y}, {0, 0, 1, -box.min.z}, {0, 0, -1, box.max.z}}
{
}

void JBoundingPolytope::transformPlanes(const CMatrix& m)
{
    for (Plane& plane : m_planes)
        plane = transformPlane(plane, m);
    m_dirty = true;
}

void JBoundingPolytope::normalizePlanes()
{
    for (Plane& plane : m_planes)
        plane = normalizePlane(plane);
    m_dirty = true;
}

void JBoundingPolytope::rebuildCorners()
{
    m_corners.resize(m_planes.size() * 6);
    for (std::size_t i = 0; i < m_planes.size(); ++i) {
        const float coefficients[3] = {m_planes[i].x, m_planes[i].y, m_planes[i].z};
        for (int axis = 0; axis < 3; ++axis) {
            // The far corner is the one furthest along the normal: max where the coefficient is
            // positive or 0, else min. Normal (-1, 0, 0) gives far 0, 4, 5 and near 3, 1, 2.
            const bool positive = coefficients[axis] >= 0;
            m_corners[i * 6 + axis] = static_cast<unsigned char>(positive ? 3 + axis : axis);
            m_corners[i * 6 + 3 + axis] = static_cast<unsigned char>(positive ? axis : 3 + axis);
        }
    }
    m_dirty = false;
}

bool JBoundingPolytope::testBox(const CBoundingBoxf& box, unsigned planeMask, unsigned* outputMask)
{
    if (outputMask)
        *outputMask = planeMask;
    if (planeMask == 0)
        return true;
    if (m_dirty)
        rebuildCorners();
    // Only the first 32 planes can be selected by a mask.
    const std::size_t count = m_planes.size() < 32 ? m_planes.size() : 32;
    for (std::size_t i = 0; i < count; ++i) {
        if (!(planeMask & (1u << i)))
            continue;
        const Plane& p = m_planes[i];
        const unsigned char* c = &m_corners[i * 6];
        // If even the far corner is not in front of the plane, the whole box is outside. For plane
        // (1, 0, 0, 0), a box with x from 2 to 3 has far 3 and near 2, so its bit is cleared; x
        // from -1 to 1 gives 1 and -1, so the bit stays for boxes inside it. A box beyond an edge
        // of the volume can still pass, being outside no single plane.
        const float farValue = p.x * box.component(c[0]) + p.y * box.component(c[1]) + p.z * box.component(c[2]) + p.w;
        if (farValue <= 0)
            return false;
        if (outputMask) {
            const float nearValue = p.x * box.component(c[3]) + p.y * box.component(c[4]) + p.z * box.component(c[5]) +
                                    p.w;
            if (nearValue >= 0)
                *outputMask &= ~(1u << i);
        }
    }
    return true;
}

void JBoundingPolytope::makeFrustumPolytope(JCamera* camera)
{
    *this = JBoundingPolytope(CBoundingBoxf::clipSpace());
    normalizePlanes();
    // The projection maps camera space to clip space, so its transpose brings the clip-space
    // planes back to camera space.
    if (camera)
        transformPlanes(camera->getProjectionMatrix().transposed());
}

bool sphereTouchesSegment(const CVector4f& sphere, const CVector3f& a, const CVector3f& b)
{
    const CVector3f centre(sphere.x, sphere.y, sphere.z);
    const CVector3f ab = b - a;
    const float lengthSquared = ab.lengthSquared();
    CVector3f closest = a;
    if (lengthSquared > 0) {
        // t is where the centre projects onto the line, clamped to the ends. From (0, 0, 0) to (4,
        // 0, 0) with centre (6, 0, 0), t = 1.5 selects b, at squared distance 4; a radius of 2
        // then does not touch, since the comparison is strict.
        const float t = (centre - a).dot(ab) / lengthSquared;
        if (t > 1)
            closest = b;
        else if (t >= 0)
            closest = a + ab * t;
    }
    return (centre - closest).lengthSquared() < sphere.w * sphere.w;
}

} // namespace Tk3D
