// The strike: the hit record turned into the cue ball's motion, and the start of a shot.
//
// The cue's frame: the cue pushes along +z; pitch turns it about x, then yaw about y (row vectors,
// as every matrix of the engine). The tip meets the ball at p = (sx, sy, -sqrt(1 - d^2)) on the
// unit ball, d being the tip's offset from the centre in fractions of the radius.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/Random.h"
#include "game/pool/Game.h"
#include "game/pool/Player.h"
#include "game/pool/ShotLimits.h"
#include "game/pool/World.h"

namespace Tk3D {

namespace {

// Tip offsets up to kSafeOffset never slip; the chance of a miscue grows linearly over kSlipRange.
constexpr float kSafeOffset = 0.55f;
constexpr float kSlipRange = 0.09999996f;
constexpr float kCentreHit = 1.1920929e-7f;

bool isFinite(const CHitParams& h)
{
    return std::isfinite(h.yaw) && std::isfinite(h.pitch) && std::isfinite(h.spinX) && std::isfinite(h.spinY) &&
           std::isfinite(h.strength);
}

CVector3f unit(const CVector3f& v)
{
    const float length = v.length();
    return length > 0 ? v * (1.0f / length) : CVector3f{};
}

} // namespace

std::optional<JWorld::CStrikeResult> JWorld::computeStrike(const CHitParams& h) const
{
    if (!isFinite(h) || !h.cueBall || !h.cueBall->getNode())
        return std::nullopt;

    const float cueSpeed = std::min(10.0f * h.strength, kMaxCueSpeed);
    float sx = h.spinX, sy = h.spinY;
    float d2 = sx * sx + sy * sy;
    if (d2 > 1.0f) {
        // An offset off the ball: the tip meets its rim.
        const float scale = 1.0f / std::sqrt(d2);
        sx *= scale;
        sy *= scale;
        d2 = std::min(sx * sx + sy * sy, 1.0f);
    }
    const float d = std::sqrt(d2);
    const CVector3f p{sx, sy, -std::sqrt(1.0f - d2)};

    const CMatrix cue = CMatrix::rotationX(h.pitch) * CMatrix::rotationY(h.yaw);

    CVector3f spinAxis, sideAxis;
    const CVector3f a{-sy, sx, 0};
    if (std::fabs(a.x) > kCentreHit || std::fabs(a.y) > kCentreHit) {
        const CVector3f u = unit(a);
        sideAxis = cue.transformNormal(unit(p.cross(u)));
        spinAxis = unit(cue.transformNormal(u)) * -1.0f;
    }

    const float ballSpeed = 2.0f * cueSpeed / (1.0f + ballMass / cueMass + 2.5f * d2);
    CStrikeResult result;
    result.angularVelocity = spinAxis * (2.5f * d * ballSpeed / ballRadius);

    CVector3f v = cue.transformNormal({0, 0, ballSpeed});
    v.y *= -0.5f;
    const float length = v.length();
    if (length > 0 && v.y / length > 0.7f)
        v.y = 0;
    result.velocity = v;

    const int32_t n = nextRandom();
    result.miscue = (d - kSafeOffset) / kSlipRange * float(kRandomMax) > float(n);
    if (result.miscue) {
        if (result.angularVelocity.lengthSquared() != 0) {
            result.angularVelocity = result.angularVelocity * 0.15f;
            result.velocity = unit(sideAxis.cross(result.angularVelocity)) * (-0.2f * result.velocity.length());
        } else {
            result.velocity = result.velocity * 0.2f;
        }
    }
    return result;
}

namespace {

// Why the aimed shot cannot be struck (logged), or null when it can.
const char* strikeRefusal(const CHitParams& shot)
{
    if (!getCurrentGame())
        return "no game in play";
    if (!shot.cueBall)
        return "the hit record names no cue ball";
    if (!shot.cueBall->getNode())
        return "the hit record's cue ball is not on the table";
    if (!isFinite(shot))
        return "the hit record holds a value that is not a finite number";
    return nullptr;
}

} // namespace

bool JWorld::strike()
{
    if (const char* refusal = strikeRefusal(shot)) {
        effects().writeLog(std::string("Strike refused: ") + refusal);
        return false;
    }
    JGame* game = getCurrentGame();
    initPhysics(false, peer != nullptr);
    game->hitParams = shot;
    const std::optional<CStrikeResult> motion = computeStrike(shot);
    if (!motion)
        return false;

    JBall& cueBall = *shot.cueBall;
    const float s = 10.0f * shot.strength;
    if (s > 0.2f)
        effects().playSound(motion->miscue ? "Miscue" : "Cue_Ball", cueBall.getNode()->getWorldMatrix(), s - 0.2f);
    if (cueBall.body) {
        const float omega[3] = {motion->angularVelocity.x, motion->angularVelocity.y, motion->angularVelocity.z};
        const float velocity[3] = {motion->velocity.x * kToPhysics, motion->velocity.y * kToPhysics,
                                   motion->velocity.z * kToPhysics};
        NewtonBodySetOmega(cueBall.body, omega);
        NewtonBodySetVelocity(cueBall.body, velocity);
        NewtonWorldUnfreezeBody(newtonWorld, cueBall.body);
    }
    strikerIndex = JPlayer::getCurrentIndex();
    strikeAllowed = false;
    setState(kStateShotRunning);
    return true;
}

bool JWorld::strikeAndSend()
{
    if (const char* refusal = strikeRefusal(shot)) {
        effects().writeLog(std::string("Strike refused: ") + refusal);
        return false;
    }
    striker = true;
    senders().sendUpdateHitParams(true);
    senders().sendStrike();
    return strike();
}

} // namespace Tk3D
