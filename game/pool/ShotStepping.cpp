// Running a shot: adaptive sub-steps of the physics world until every ball rests, with the
// events of every ball (centre line, rest off the cloth, pockets) routed to the rules; and the
// computer player's trial shots run to completion on the same world. A sub-step is never shorter
// than the fastest ball a shot can give needs (subStepFor), so a frame runs a bounded number of
// them whatever speeds the bodies hold.
#include <algorithm>
#include <cmath>
#include <vector>

#include "game/pool/Game.h"
#include "game/pool/ShotLimits.h"
#include "game/pool/World.h"

namespace Tk3D {

int32_t stepAccumulator = 0;
int32_t trialCounter = 0;

namespace {

constexpr float kToScene = 0.01f;     // physics units to scene units
constexpr float kCentreBand = 0.004f; // scene units either side of the centre line
constexpr int32_t kTrialSlice = 50;   // milliseconds

float bodySpeed(const NewtonBody* body)
{
    float v[3];
    NewtonBodyGetVelocity(body, v);
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// A body's speed, and whether it rests (its velocities below its freezing thresholds): the
// velocity read once for both.
struct CBodyMotion {
    float speed = 0;
    bool resting = false;
};

CBodyMotion bodyMotion(const NewtonBody* body)
{
    float v[3], w[3], speed2 = 0, omega2 = 0;
    NewtonBodyGetVelocity(body, v);
    NewtonBodyGetOmega(body, w);
    NewtonBodyGetFreezeTreshold(body, &speed2, &omega2);
    const float v2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    return {std::sqrt(v2), v2 < speed2 && w[0] * w[0] + w[1] * w[1] + w[2] * w[2] < omega2};
}

// The first pocket, in id order, whose box holds `position` in x and z (in the pocket's frame).
JPocket* pocketHolding(const CVector3f& position)
{
    for (const auto& [id, pocket] : JIDClass<JPocket>::registry()) {
        JNode* node = pocket->getNode();
        const CVector3f local = node ? node->getInverseWorldMatrix().transformCoord(position) : position;
        const CBoundingBoxf& box = pocket->getBox();
        if (box.min.x <= local.x && local.x <= box.max.x && box.min.z <= local.z && local.z <= box.max.z)
            return pocket.get();
    }
    return nullptr;
}

// Set while stepSimulation runs, so that a call from the network drain does nothing.
bool stepping = false;

// The balls in play as a sub-step found them (the events may take balls out of the world's list):
// kept between sub-steps so that its memory is taken once, emptied when stepSimulation returns.
std::vector<JPtr<JBall>> subStepBalls;

} // namespace

bool JGame::stepSimulation(int32_t milliseconds)
{
    if (stepping)
        return false;
    JWorld& world = JWorld::instance();
    stepAccumulator += milliseconds;
    if (stepAccumulator < 0 || !world.newtonWorld)
        return false;
    stepping = true;
    struct CGuard {
        ~CGuard()
        {
            subStepBalls.clear();
            stepping = false;
        }
    } guard;

    const float r = world.ballRadius;
    const CShotLimits limits = shotLimits(world);
    float dt = 0;
    std::vector<const NewtonBody*> awake;
    for (;;) {
        if (dt <= 0) {
            float largest = 0;
            for (const JPtr<JBall>& ball : world.balls)
                if (ball->body && isBallInPlay(*ball))
                    largest = std::max(largest, bodySpeed(ball->body));
            dt = subStepFor(largest, limits);
        }
        // The bodies that may move in this sub-step; a body asleep before and after it did not,
        // and its node keeps its transform (a body the drain made afresh from its node included).
        awake.clear();
        if (isRealPlay())
            for (const JPtr<JBall>& ball : world.balls)
                if (ball->body && !NewtonBodyGetSleepingState(ball->body))
                    awake.push_back(ball->body);
        NewtonUpdate(world.newtonWorld, dt);
        ++world.physicsStepCount;
        stepAccumulator -= int32_t(std::lround(1000.0f * dt));

        if (isRealPlay()) {
            // The messages of the other computer may end the shot (its synchronisation) or rebuild
            // the physics world (a strike); either way the bodies of this loop are gone.
            const int32_t build = world.physicsBuildCount;
            world.drainNetwork();
            if (world.state != kStateShotRunning || world.physicsBuildCount != build || !world.newtonWorld) {
                stepAccumulator = 0;
                return false;
            }
        }

        bool moving = false;
        float largest = 0;
        subStepBalls.assign(world.balls.begin(), world.balls.end());
        for (const JPtr<JBall>& ball : subStepBalls) {
            if (!ball->body || !isBallInPlay(*ball))
                continue;
            CMatrix m;
            NewtonBodyGetMatrix(ball->body, &m._11);
            const CVector3f position{m._41 * kToScene, m._42 * kToScene, m._43 * kToScene};
            if (isRealPlay()) {
                if (NewtonBodyGetSleepingState(ball->body) == 0 ||
                    std::find(awake.begin(), awake.end(), ball->body) != awake.end()) {
                    m._41 = position.x;
                    m._42 = position.y;
                    m._43 = position.z;
                    ball->getNode()->setTransform(m);
                }
            } else {
                ball->trialPosition = position;
            }

            if (std::fabs(position.z) >= kCentreBand) {
                const int32_t newSide = position.z < 0 ? -1 : 1;
                if (newSide != ball->side && ball->side != 0) {
                    if (isRealPlay()) {
                        if (world.striker) {
                            world.senders().sendBallLineEvent(*ball->ballClass(), BallLine::CenterLine);
                            onBallCenterline(*ball->ballClass());
                        }
                    } else {
                        onBallCenterline(*ball->ballClass());
                    }
                }
                ball->side = newSide;
            }

            const auto [speed, resting] = bodyMotion(ball->body);
            largest = std::max(largest, speed);
            if (!resting)
                moving = true;
            if (position.y < -2.0f * r) {
                if (JPocket* pocket = pocketHolding(position))
                    ballPocketed(*ball, pocket);
                else
                    ballOffTable(*ball);
            } else if (resting && !liesOnCloth(position.y, r)) {
                ballOffTable(*ball);
            }
        }

        if (!moving && (!isRealPlay() || world.striker)) {
            stepAccumulator = 0;
            return true;
        }
        dt = subStepFor(largest, limits);
        if (stepAccumulator < 0)
            return false;
    }
}

void JGame::stepShot(int32_t frameMilliseconds)
{
    if (!stepSimulation(frameMilliseconds))
        return;
    JWorld& world = JWorld::instance();
    if (world.striker) {
        world.senders().sendSync(true);
        endShot();
    }
    world.setState(kStateAiming);
}

int32_t JGame::simulateShot(const CHitParams& hit, CHitParams& result, int32_t limitMilliseconds)
{
    JWorld& world = JWorld::instance();
    stepAccumulator = 0;
    world.initPhysics(false, false);
    world.recreateBallBodies();
    hitParams = hit;
    simulationSerial = ++trialCounter;
    shotValue = 0;

    // The trial starts from the real table and leaves it as it was: the list of balls in play and
    // the sides of the centre line they were last seen on.
    const std::vector<JPtr<JBall>> inPlay = world.balls;
    std::vector<int32_t> sides;
    sides.reserve(inPlay.size());
    for (const JPtr<JBall>& ball : inPlay) {
        sides.push_back(ball->side);
        const CMatrix& m = ball->getNode()->getTransform();
        ball->trialPosition = {m._41, m._42, m._43};
    }

    if (const std::optional<JWorld::CStrikeResult> motion = world.computeStrike(hit); motion && hit.cueBall->body) {
        const float omega[3] = {motion->angularVelocity.x, motion->angularVelocity.y, motion->angularVelocity.z};
        const float velocity[3] = {motion->velocity.x * 100, motion->velocity.y * 100, motion->velocity.z * 100};
        NewtonBodySetOmega(hit.cueBall->body, omega);
        NewtonBodySetVelocity(hit.cueBall->body, velocity);
        NewtonWorldUnfreezeBody(world.newtonWorld, hit.cueBall->body);
    }
    for (int32_t elapsed = 0; elapsed < limitMilliseconds;) {
        elapsed += kTrialSlice;
        if (stepSimulation(kTrialSlice))
            break;
    }
    endShot();

    world.balls = inPlay;
    for (size_t i = 0; i < inPlay.size(); ++i)
        inPlay[i]->side = sides[i];
    simulationSerial = -2;
    stepAccumulator = 0;
    result = hitParams;
    return shotValue;
}

} // namespace Tk3D
