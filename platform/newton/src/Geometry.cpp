/*
 * Closest-point, ray and moving-sphere tests, each computed from its arguments alone with no state
 * kept between calls. The ray tests return a fraction of the ray's length, or kNoHit, which is
 * above 1. The moving-sphere test returns a time instead, with -1 for no impact.
 */
#include "platform/newton/src/Geometry.h"

namespace Tk3D::Physics {

Vec3 closestPointOnTriangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c)
{
    // Voronoi regions of the vertices, edges and face, in barycentric form.
    const Vec3 ab = b - a, ac = c - a, ap = p - a;
    const float d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0 && d2 <= 0)
        return a;
    const Vec3 bp = p - b;
    const float d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return b;
    // vc has the sign of c's barycentric weight, so vc <= 0 puts p on the outer side of ab. The
    // divisor d1 - d3 is the squared length of ab: with ab 2 long and p projecting 0.5 along it,
    // d1 = 1, d3 = -3 and the fraction is 1/4.
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return a + ab * (d1 / (d1 - d3));
    const Vec3 cp = p - c;
    const float d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return a + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const float denom = 1.0f / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

float rayTriangle(const Vec3& p0, const Vec3& d, const Vec3& a, const Vec3& b, const Vec3& c)
{
    // Moller-Trumbore, both sides. The edges take a little slack, so that a ray along the edge two
    // triangles share hits one of them whatever the rounding of its barycentric coordinates.
    constexpr float kEdgeSlack = 1e-6f;
    const Vec3 e1 = b - a, e2 = c - a;
    const Vec3 h = cross(d, e2);
    const float det = dot(e1, h);
    // The determinant nears zero when the ray runs parallel to the plane or the triangle has no
    // area; this test keeps the division below finite.
    if (std::fabs(det) < 1e-12f)
        return kNoHit;
    const float inv = 1.0f / det;
    const Vec3 s = p0 - a;
    const float u = dot(s, h) * inv;
    if (u < -kEdgeSlack || u > 1 + kEdgeSlack)
        return kNoHit;
    const Vec3 q = cross(s, e1);
    const float v = dot(d, q) * inv;
    if (v < -kEdgeSlack || u + v > 1 + kEdgeSlack)
        return kNoHit;
    const float t = dot(e2, q) * inv;
    return t >= 0 && t <= 1 ? t : kNoHit;
}

float raySphere(const Vec3& p0, const Vec3& d, const Vec3& centre, float radius)
{
    const Vec3 m = p0 - centre;
    const float a = dot(d, d), b = dot(m, d), c = dot(m, m) - radius * radius;
    if (a <= 0)
        return kNoHit;
    // Tested after the zero-length check, so a ray without length misses even from inside.
    if (c <= 0)
        return 0; // starts inside
    if (b > 0)
        return kNoHit;
    const float disc = b * b - a * c;
    if (disc < 0)
        return kNoHit;
    // The smaller root is the entry point. From 3 away towards a radius of 1 with d 4 long: a =
    // 16, b = -12, c = 8, so t = (12 - 4) / 16 = 0.5.
    const float t = (-b - std::sqrt(disc)) / a;
    return t >= 0 && t <= 1 ? t : kNoHit;
}

float sphereTimeOfImpact(const Vec3& d0, const Vec3& v, float radius, float maxT)
{
    const float a = dot(v, v), b = dot(d0, v), c = dot(d0, d0) - radius * radius;
    if (b >= 0 || a <= 0)
        return -1; // not approaching
    const float disc = b * b - a * c;
    if (disc < 0)
        return -1;
    const float t = (-b - std::sqrt(disc)) / a;
    // Spheres that already overlap while approaching give a negative root, which is raised to 0.
    return t <= maxT ? maxf(t, 0.0f) : -1.0f;
}

} // namespace Tk3D::Physics
