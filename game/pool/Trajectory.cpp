/*
 * Plays the aimed shot ahead on the game's own physics world and records the path of each ball.
 * The cue ball's body gets the computed strike, then the world is stepped until the balls are
 * still or the steps run out. The closing initPhysics puts the bodies back at their nodes, so a
 * trace must not overlap a running shot.
 */
#include "game/pool/Trajectory.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Clock.h"
#include "game/pool/Game.h"
#include "game/pool/ShotLimits.h"
#include "game/pool/World.h"

namespace Tk3D {

namespace {

constexpr float kStillSpeed = 1e-6f; // physics units per second
constexpr float kPhysicsToScene = 0.01f;

float speedOfBody(const NewtonBody* body)
{
    float v[3];
    NewtonBodyGetVelocity(body, v);
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

} // namespace

void JGame::traceTrajectory(const CHitParams& hit, std::vector<CTrajectoryVertex>& points)
{
    points.clear();
    JWorld& world = JWorld::instance();
    if (!world.newtonWorld)
        world.initPhysics(true, false);
    world.pushMaterialState();

    if (const std::optional<JWorld::CStrikeResult> motion = world.computeStrike(hit); motion && hit.cueBall->body) {
        // Spin is in radians and needs no scaling; velocity goes from metres to centimetres, so 3
        // becomes 300.
        const float omega[3] = {motion->angularVelocity.x, motion->angularVelocity.y, motion->angularVelocity.z};
        const float velocity[3] = {motion->velocity.x * kToPhysics, motion->velocity.y * kToPhysics,
                                   motion->velocity.z * kToPhysics};
        NewtonBodySetOmega(hit.cueBall->body, omega);
        NewtonBodySetVelocity(hit.cueBall->body, velocity);
        NewtonWorldUnfreezeBody(world.newtonWorld, hit.cueBall->body);
    }

    tracedBalls = world.balls;
    const int64_t frame = int64_t(frameClock().frameCount);
    const float r = world.ballRadius;
    const auto traced = [frame](const JBall& ball) { return ball.body && ball.previewStep != frame; };
    points.reserve(tracedBalls.size() * 64);
    for (int32_t k = Trajectory::kMaxSteps - 1; k >= 0; --k) {
        float fastest = 0;
        for (const JPtr<JBall>& ball : tracedBalls)
            if (traced(*ball))
                fastest = std::max(fastest, speedOfBody(ball->body));
        // This also keeps a zero speed out of the division below; when nothing moves at all,
        // points stays empty.
        if (fastest < kStillSpeed)
            break;
        // The fastest ball moves at most one radius per step: r 0.03 at speed 300 gives dt of at
        // most 3 / 300 = 0.01 s.
        const float dt = std::min(kToPhysics * r / fastest, kMaxSubStep);
        world.contactCount = 0;
        NewtonUpdate(world.newtonWorld, dt);

        const uint32_t alpha = Trajectory::alphaOf(k) << 24;
        for (const JPtr<JBall>& ball : tracedBalls) {
            if (!traced(*ball))
                continue;
            CMatrix m;
            NewtonBodyGetMatrix(ball->body, &m._11);
            const CVector3f p{m._41 * kPhysicsToScene, m._42 * kPhysicsToScene, m._43 * kPhysicsToScene};
            // A fall in frame 100 turns the ball's whole trail red in frame 101, as the trace
            // learns of it only at the end.
            const bool dropped = int64_t(ball->previewStep) >= frame - 1;
            points.push_back({p.x, p.y, p.z, alpha | (dropped ? Trajectory::kRed : Trajectory::kWhite)});
            ball->previewPosition = p;
            if (p.y < -2 * r) {
                // From here on traced skips the ball for this frame.
                ball->previewStep = int32_t(frame);
                NewtonWorldFreezeBody(world.newtonWorld, ball->body);
            }
        }
    }

    world.initPhysics(true, false);
}

} // namespace Tk3D
