// The aiming preview's points: where every ball goes when the aimed shot is struck, traced on the
// physics world without sound, rules or network (JGame::traceTrajectory), and drawn by the device
// half as a list of points (JGame::drawTrajectory, game/pool/TrajectoryDraw_win.cpp).
#pragma once

#include <cstdint>
#include <vector>

namespace Tk3D {

// One point of a trail: position (scene units) and colour (ARGB), 16 bytes: the vertex of the
// point list (position plus diffuse colour).
struct CTrajectoryVertex {
    float x, y, z;
    uint32_t colour;
};
static_assert(sizeof(CTrajectoryVertex) == 16);

namespace Trajectory {
constexpr int32_t kMaxSteps = 400;
// The last steps fade: alpha is k * 255 / kFadeSteps (rounded, at most 255) for the step counted
// down to k.
constexpr int32_t kFadeSteps = 160;
constexpr uint32_t kRed = 0xFF0000, kWhite = 0xFFFFFF;

// The alpha of the point of step k (kMaxSteps - 1 down to 0).
inline uint32_t alphaOf(int32_t k)
{
    const int32_t a = (k * 255 + kFadeSteps / 2) / kFadeSteps;
    return uint32_t(a < 0 ? 0 : a > 255 ? 255 : a);
}
} // namespace Trajectory

} // namespace Tk3D
