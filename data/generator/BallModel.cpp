/*
 * Maps texture coordinates to points of the unit sphere and builds the ball's mesh from a grid of
 * such points. Vertices are added row by row from the top pole, and the triangles then find them
 * again by that order.
 */
#include "data/generator/BallModel.h"

#include <cmath>

namespace Tk3D::PoolData {

CVector3f spherePointAt(float u, float v)
{
    const float theta = kPi * v, phi = 2 * kPi * u;
    return {std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
}

// Indices have 16 bits, so (rings + 1) * (segments + 1) must not exceed 65536; the defaults give
// 25 * 49 = 1225.
CMesh buildBallSphere(int rings, int segments)
{
    CMesh m;
    // The seam and the poles repeat their vertices, one per texture coordinate.
    for (int ring = 0; ring <= rings; ++ring)
        for (int segment = 0; segment <= segments; ++segment) {
            const float u = float(segment) / float(segments), v = float(ring) / float(rings);
            const CVector3f p = spherePointAt(u, v);
            // On a unit sphere around the origin the position is also the normal, hence p twice.
            m.vertex({p, p, u, v});
        }
    const auto at = [&](int ring, int segment) { return uint16_t(ring * (segments + 1) + segment); };
    for (int ring = 0; ring < rings; ++ring)
        for (int segment = 0; segment < segments; ++segment) {
            const uint16_t a = at(ring, segment), b = at(ring, segment + 1);
            const uint16_t c = at(ring + 1, segment), d = at(ring + 1, segment + 1);
            const CVector3f centre = spherePointAt((float(segment) + 0.5f) / float(segments),
                                                   (float(ring) + 0.5f) / float(rings));
            // The pole rows would give triangles of no area: one triangle there.
            if (ring != 0)
                m.triangle(a, b, c, centre, 0);
            if (ring != rings - 1)
                m.triangle(b, d, c, centre, 0);
        }
    return m;
}

} // namespace Tk3D::PoolData
