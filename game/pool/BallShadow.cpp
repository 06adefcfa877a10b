/*
 * Turns a ball's height into a fading shadow square and writes one square per ball into memory the
 * caller provides, which must hold four vertices for each ball in the list.
 */
#include "game/pool/BallShadow.h"

#include <cmath>

#include "game/pool/Ball.h"

namespace Tk3D {

float ballShadowSide(float y, float radius)
{
    if (!(radius > 0))
        return 0;
    // h: the height over the resting place in units of two radii; NaN fails the test.
    const float h = std::fabs(y - radius) * (0.5f / radius);
    if (!(h < 1))
        return 0;
    // With radius 0.03 and y 0.06, h is 0.5 and the side 0.06, half the resting 0.12.
    return (1 - h) * 4 * radius;
}

void writeBallShadow(const CVector3f& centre, float radius, CShadowVertex* out)
{
    // A side of 0 still writes four coinciding corners, so the vertex count per ball stays fixed.
    const float half = ballShadowSide(centre.y, radius) * 0.5f;
    const float y = BallShadow::kHeight;
    out[0] = {centre.x + half, y, centre.z - half, 1, 0};
    out[1] = {centre.x - half, y, centre.z - half, 0, 0};
    out[2] = {centre.x - half, y, centre.z + half, 0, 1};
    out[3] = {centre.x + half, y, centre.z + half, 1, 1};
}

void writeBallShadows(const std::vector<JPtr<JBall>>& balls, float radius, CShadowVertex* out)
{
    for (const JPtr<JBall>& ball : balls) {
        writeBallShadow(ball->getPosition(), radius, out);
        out += BallShadow::kVerticesPerBall;
    }
}

} // namespace Tk3D
