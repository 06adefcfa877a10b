// The computer player's geometry of a ball: whether the paths from it towards a point are clear,
// blocked or blocked behind a cushion, and whether a place is free of the other balls. All in the
// table plane (x, z).
#include <algorithm>
#include <cmath>

#include "game/pool/Ball.h"
#include "game/pool/World.h"

namespace Tk3D {

namespace {

// Balls nearer than this to the point (squared) are the ball at the point itself.
constexpr float kOnThePoint = 0.000001f;

float planeDistanceSquared(const CVector3f& a, const CVector3f& b)
{
    const float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}

// How many of the two edge lines from `from` towards `point` the other balls block (0 to 2), each
// ball first mirrored across `line` when one is given.
int blockedEdgeLines(const JBall& self, const CVector3f& point, const CTableLine* line)
{
    const JWorld& world = JWorld::instance();
    const float r = world.ballRadius;
    const float band = 2 * r;
    const CVector3f from = self.getPosition();
    const float dx = point.x - from.x, dz = point.z - from.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    const float a = std::asin(std::min(1.0f, band / d)); // d = 0: the whole half plane
    const float length = d * std::cos(a);
    const float heading = std::atan2(dx, dz);

    bool blocked[2] = {false, false};
    for (const JPtr<JBall>& other : world.balls) {
        if (other.get() == &self)
            continue;
        CVector3f q = other->getPosition();
        if (line)
            q = line->mirror(q);
        const float toPoint = planeDistanceSquared(q, point);
        if (toPoint <= kOnThePoint)
            continue;
        if (toPoint < band * band) {
            blocked[0] = blocked[1] = true;
            continue;
        }
        for (int side = 0; side < 2; ++side) {
            if (blocked[side])
                continue;
            const float angle = heading + (side == 0 ? a : -a);
            const float ex = std::sin(angle), ez = std::cos(angle); // along the line (yaw convention)
            const float vx = q.x - from.x, vz = q.z - from.z;
            const float along = vx * ex + vz * ez;
            const float across = vx * ez - vz * ex;
            if (along >= 0 && along <= length && std::fabs(across) <= band)
                blocked[side] = true;
        }
        if (blocked[0] && blocked[1])
            break;
    }
    return int(blocked[0]) + int(blocked[1]);
}

} // namespace

bool JBall::isPathClear(const CVector3f& point) const
{
    return blockedEdgeLines(*this, point, nullptr) == 0;
}

bool JBall::isPathBlocked(const CVector3f& point, const CTableLine* line) const
{
    return blockedEdgeLines(*this, point, line) == 2;
}

bool JBall::isPositionFree(const CVector3f& point) const
{
    const JWorld& world = JWorld::instance();
    const float limit = 2.01f * world.ballRadius;
    for (const JPtr<JBall>& other : world.balls)
        if (other.get() != this && planeDistanceSquared(other->getPosition(), point) < limit * limit)
            return false;
    return true;
}

} // namespace Tk3D
