// The senders of the messages to the other computers: each builds its payload and hands it to the
// world's peer with the flags and time-out of its send mode.
#include <algorithm>
#include <variant>

#include "engine/bytes/ByteWriter.h"
#include "engine/core/Random.h"
#include "engine/frame/EngineFrame.h"
#include "game/net/HitParamsMessage.h"
#include "game/net/NetMsg.h"
#include "game/pool/Game.h"
#include "game/pool/Player.h"
#include "game/pool/World.h"

namespace Tk3D {

namespace {

// The peer's send flags.
constexpr uint32_t kSendNonSequential = 0x10;
constexpr uint32_t kSendGuaranteed = 0x08;
constexpr uint32_t kSendNoLoopBack = 0x20;
constexpr uint32_t kSendPriorityLow = 0x40;
constexpr uint32_t kSendCoalesce = 0x100;

// Used by the Simulation mode alone: a snapshot still unsent after 200 ms is stale, and
// pollNetwork sends a newer one at each poll while the shot runs.
constexpr uint32_t kSimulationTimeoutMs = 200;

// Precondition: world.peer is set. It is dereferenced untested here, so both callers check it
// first.
void sendBytes(JWorld& world, std::span<const uint8_t> payload, NetSendMode mode)
{
    const CNetSendFlags send = netSendFlags(mode, currentFrameStep());
    world.peer->sendToAll(payload, send.flags, send.timeoutMs);
}

void sendBody(JWorld& world, const CNetBody& body, NetSendMode mode)
{
    if (!world.peer)
        return;
    const std::vector<uint8_t> payload = encodePayload(body);
    sendBytes(world, payload, mode);
}

NetSendMode guaranteedOr(bool guaranteed, NetSendMode otherwise)
{
    return guaranteed ? NetSendMode::Guaranteed : otherwise;
}

} // namespace

// The time-out of Frequent grows with the frame: a 16 ms step gives 48 ms. A negative step counts
// as 0, since the cast to uint32_t would otherwise turn it into a huge wait.
CNetSendFlags netSendFlags(NetSendMode mode, int32_t frameMilliseconds)
{
    switch (mode) {
    case NetSendMode::Guaranteed:
        return {kSendGuaranteed | kSendNoLoopBack | kSendCoalesce, 0};
    case NetSendMode::Frequent:
        return {kSendNoLoopBack, 3 * uint32_t(std::max(frameMilliseconds, 0))};
    case NetSendMode::Action:
        return {kSendGuaranteed | kSendNoLoopBack, 0};
    case NetSendMode::Simulation:
        return {kSendNonSequential | kSendNoLoopBack | kSendPriorityLow | kSendCoalesce, kSimulationTimeoutMs};
    }
    return {};
}

void JNMsg::sendGameStart(JWorld& world)
{
    if (!world.peer)
        return;
    CGameStartBody body;
    for (const JPtr<JPlayer>& player : JPlayer::getPlayers())
        body.players.push_back({player->getName(), uint32_t(player->getNetworkId())});
    sendBody(world, body, NetSendMode::Guaranteed);
}

// The order matters: every ball first, then the hit parameters, then the sync that closes the set.
// All go guaranteed and without the non-sequential flag, so the receiver has the whole table
// before the sync tells it whose turn it is.
void JNMsg::sendSync(JWorld& world, bool shotEnded)
{
    if (!world.peer || !world.striker)
        return;
    for (const auto& [id, ball] : JIDClass<JBall>::registry())
        sendUpdateBall(world, *ball, true);
    sendUpdateHitParams(world, true);
    sendBody(world, CSyncBody{shotEnded, uint32_t(JPlayer::getCurrentIndex())}, NetSendMode::Guaranteed);
}

// Makes this computer the judge of the shot: with striker set, the event, sync and simulation
// senders below let its messages through.
void JNMsg::sendStrike(JWorld& world)
{
    if (!world.peer)
        return;
    world.striker = true;
    // The seed is drawn from this computer's own generator, sent, and then used to restart that
    // same generator, so that both ends can draw the same numbers during the shot.
    const auto seed = uint32_t(nextRandom());
    sendBody(world, CStrikeBody{seed}, NetSendMode::Guaranteed);
    seedRandom(seed);
}

void JNMsg::sendUpdateHitParams(JWorld& world, bool guaranteed)
{
    sendBody(world, hitParamsBody(world.shot), guaranteedOr(guaranteed, NetSendMode::Frequent));
}

// The payload is written by hand: one type byte, the four-byte ball id, then the ball's record.
void JNMsg::sendUpdateBall(JWorld& world, const JBall& ball, bool guaranteed)
{
    if (!world.peer)
        return;
    // The ball's own record writer, as its reader on the other computer expects it.
    CByteWriter payload;
    payload.u8(uint8_t(NetMsgType::UpdateBall));
    payload.i32(ball.getId());
    ball.writeState(payload);
    sendBytes(world, payload.bytes(), guaranteedOr(guaranteed, NetSendMode::Frequent));
}

// An offered action is just announced. A performed one may change the table, so the striker
// follows it with a full sync, while any other computer waits for the judge's.
void JNMsg::sendSpecialAction(JWorld& world, const std::string& name, bool performed)
{
    if (!world.peer)
        return;
    sendBody(world, CSpecialActionBody{performed, name}, NetSendMode::Action);
    if (!performed)
        return;
    if (world.striker)
        sendSync(world, false);
    else
        world.setState(kStateWaiting);
}

void JNMsg::sendBallPocketEvent(JWorld& world, const JBall& ball, const JPocket* pocket)
{
    // A null pocket travels as id -1. A missing peer needs no test here, as sendBody returns
    // without one.
    if (world.striker)
        sendBody(world, CBallPocketEventBody{ball.getId(), pocket ? pocket->getId() : -1}, NetSendMode::Guaranteed);
}

void JNMsg::sendBallLineEvent(JWorld& world, const JBallClass& ballClass, BallLine kind)
{
    if (world.striker)
        sendBody(world, CBallLineEventBody{kind, ballClass.getId()}, NetSendMode::Guaranteed);
}

void JNMsg::sendBallTouchEvent(JWorld& world, const JBallClass& a, const JBallClass& b)
{
    if (world.striker)
        sendBody(world, CBallTouchEventBody{a.getId(), b.getId()}, NetSendMode::Guaranteed);
}

CSimSyncBody JNMsg::simSyncBody(const JWorld& world)
{
    CSimSyncBody body;
    body.step = world.physicsStepCount;
    for (const auto& [id, ball] : JIDClass<JBall>::registry()) {
        if (id < 0 || id > kMaxSimSyncBallId)
            continue; // the id byte cannot carry it; game data keeps ball ids below 127
        // A ball out of play still gets an entry, with inPlay false and no motion read from
        // Newton, so the receiver learns that it is gone.
        const bool inPlay = isBallInPlay(*ball);
        if (inPlay && !ball->body)
            continue; // nothing to correct without a body
        CSimSyncBody::Ball& entry = body.balls.emplace_back();
        entry.id = uint8_t(id);
        entry.inPlay = inPlay;
        if (inPlay) {
            NewtonBodyGetMatrix(ball->body, entry.matrix.data());
            NewtonBodyGetVelocity(ball->body, entry.velocity.data());
            NewtonBodyGetOmega(ball->body, entry.omega.data());
        }
    }
    return body;
}

void JNMsg::sendSimSync(JWorld& world)
{
    // The striker test belongs here because pollNetwork calls this on every computer whose shot is
    // running, judge or not.
    if (world.peer && world.striker)
        sendBody(world, simSyncBody(world), NetSendMode::Simulation);
}

} // namespace Tk3D
