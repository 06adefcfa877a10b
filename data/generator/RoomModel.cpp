#include "data/generator/RoomModel.h"

#include <cmath>

namespace Tk3D::PoolData {

namespace {

// A flat quad of the plane y = 0 from (x0, z0) to (x1, z1), facing up.
void flatUp(CMesh& mesh, float x0, float z0, float x1, float z1, uint32_t material)
{
    mesh.quad({x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z1}, {0, 1, 0}, material);
}

} // namespace

// The aiming aids are flat shapes of the plane y = 0 in units of the size the game scales them
// to: the centre pointer and the ball mover by the ball radius, the goal arrow by 1.5 radii over
// a ball and by 0.075 over a pocket.
CMesh buildCenterPointer()
{
    CMesh mesh;
    flatUp(mesh, -1.4f, -0.14f, 1.4f, 0.14f, 0);
    flatUp(mesh, -0.14f, -1.4f, 0.14f, 1.4f, 0);
    return mesh;
}

CMesh buildGoalArrow()
{
    // About 1.8 long, pointing along +z, centred on the origin.
    CMesh mesh;
    flatUp(mesh, -0.25f, -0.9f, 0.25f, 0.1f, 0);
    mesh.flatPolygon({{-0.6f, 0, 0.1f}, {0.6f, 0, 0.1f}, {0, 0, 0.9f}}, {0, 1, 0}, 0);
    return mesh;
}

CMesh buildBallMover()
{
    // A ring just outside the ball.
    constexpr int kSegments = 16;
    constexpr float kInner = 1.1f, kOuter = 1.5f;
    CMesh mesh;
    for (int i = 0; i < kSegments; ++i) {
        const float a0 = 2 * kPi * i / kSegments, a1 = 2 * kPi * (i + 1) / kSegments;
        const auto at = [](float r, float a) { return CVector3f(r * std::cos(a), 0, r * std::sin(a)); };
        mesh.quad(at(kInner, a0), at(kOuter, a0), at(kOuter, a1), at(kInner, a1), {0, 1, 0}, 0);
    }
    return mesh;
}

} // namespace Tk3D::PoolData
