// Received messages: their creation from a payload, the decoding of their bodies, and what the
// receiving computer does with each. Every check runs before anything changes.
#include <cmath>
#include <string>
#include <variant>

#include "engine/bytes/ByteReader.h"
#include "engine/bytes/ByteWriter.h"
#include "engine/core/Clock.h"
#include "engine/core/NameCompare.h"
#include "engine/core/Random.h"
#include "game/net/HitParamsMessage.h"
#include "game/net/NetMsg.h"
#include "game/pool/Game.h"
#include "game/pool/Player.h"
#include "game/pool/World.h"

namespace Tk3D {

int64_t strikeDueTime = -1;

namespace {

const char* const kNetMsgNames[kNetMsgTypeCount] = {
    "game start",        "sync",       "strike",      "hit parameters", "ball update", "special action", "pocket event",
    "centre line event", "rail event", "touch event", "simulation sync"};

// Drops a refused message: one line in the world's log; the message may go.
bool refuse(NetMsgType type, const std::string& why)
{
    JWorld::instance().effects().writeLog(std::string("Network message dropped (") + kNetMsgNames[size_t(type)] +
                                          "): " + why);
    return true;
}

bool matchRunning()
{
    return getCurrentGame() && !JPlayer::getPlayers().empty();
}

// Messages that only the judging computer sends arrive during its shot; a computer that judges
// the shot itself takes none of them.
const char* judgedEventRefusal(const JWorld& world)
{
    if (world.striker)
        return "this computer judges the shot";
    if (!getCurrentGame())
        return "no match runs";
    if (world.state != kStateShotRunning)
        return "no shot runs";
    return nullptr;
}

} // namespace

// ---- Creation and decoding -------------------------------------------------------------------

JPtr<JNMsg> JNMsg::create(const CNetReceive& receive, std::shared_ptr<INetPeer> peer)
{
    if (!receive.data || receive.dataSize == 0 || receive.data[0] >= kNetMsgTypeCount)
        return nullptr;
    switch (NetMsgType(receive.data[0])) {
    case NetMsgType::GameStart:
        return makeJ<JNMsgGameStart>(receive, std::move(peer));
    case NetMsgType::Sync:
        return makeJ<JNMsgSync>(receive, std::move(peer));
    case NetMsgType::Strike:
        return makeJ<JNMsgStrike>(receive, std::move(peer));
    case NetMsgType::UpdateHitParams:
        return makeJ<JNMsgUpdateHitParams>(receive, std::move(peer));
    case NetMsgType::UpdateBall:
        return makeJ<JNMsgUpdateBall>(receive, std::move(peer));
    case NetMsgType::SpecialAction:
        return makeJ<JNMsgSpecialAction>(receive, std::move(peer));
    case NetMsgType::BallPocketEvent:
        return makeJ<JNMsgBallPocketEvent>(receive, std::move(peer));
    case NetMsgType::BallCenterlineEvent:
        return makeJ<JNMsgBallCenterlineEvent>(receive, std::move(peer));
    case NetMsgType::BallRailEvent:
        return makeJ<JNMsgBallRailEvent>(receive, std::move(peer));
    case NetMsgType::BallTouchEvent:
        return makeJ<JNMsgBallTouchEvent>(receive, std::move(peer));
    case NetMsgType::SimSync:
        return makeJ<JNMsgSimSync>(receive, std::move(peer));
    }
    return nullptr;
}

template <NetMsgType N>
bool JNMsgStream<N>::apply()
{
    CNetDecodeLimits limits;
    if (const JGame* game = getCurrentGame())
        limits.maxPlayers = uint32_t(std::max(game->maxPlayers, 0));
    const std::span<const uint8_t> body(m_receive.data + 1, m_receive.dataSize - 1);
    const CNetDecoded decoded = decodeBody(N, body, limits);
    if (!decoded.body)
        return refuse(N, netRefusalText(decoded.refusal));
    return applyBody(*decoded.body);
}

template class JNMsgStream<NetMsgType::GameStart>;
template class JNMsgStream<NetMsgType::Sync>;
template class JNMsgStream<NetMsgType::Strike>;
template class JNMsgStream<NetMsgType::UpdateHitParams>;
template class JNMsgStream<NetMsgType::UpdateBall>;
template class JNMsgStream<NetMsgType::SpecialAction>;
template class JNMsgStream<NetMsgType::BallPocketEvent>;
template class JNMsgStream<NetMsgType::BallCenterlineEvent>;
template class JNMsgStream<NetMsgType::BallRailEvent>;
template class JNMsgStream<NetMsgType::BallTouchEvent>;
template class JNMsgStream<NetMsgType::SimSync>;

// ---- Applying ----------------------------------------------------------------------------------

bool JNMsgGameStart::applyBody(const CNetBody& body)
{
    JWorld& world = JWorld::instance();
    if (world.sessionHost)
        return refuse(NetMsgType::GameStart, "only the host starts the match");
    JPlayer::PlayerList players;
    for (const CGameStartBody::Player& entry : std::get<CGameStartBody>(body).players) {
        if (int32_t(entry.netId) == world.localPlayerId)
            players.push_back(makeJ<JLocalPlayer>(entry.name));
        else
            players.push_back(makeJ<JRemotePlayer>(entry.name, int32_t(entry.netId)));
    }
    JPlayer::getPlayers() = std::move(players);
    if (world.onNetworkGameStart)
        world.onNetworkGameStart();
    world.setState(world.striker ? kStateAiming : kStateWaiting);
    return true;
}

bool JNMsgSync::applyBody(const CNetBody& body)
{
    JWorld& world = JWorld::instance();
    const CSyncBody& sync = std::get<CSyncBody>(body);
    JGame* game = getCurrentGame();
    if (world.striker)
        return refuse(NetMsgType::Sync, "this computer judges the shot");
    if (!game)
        return refuse(NetMsgType::Sync, "no match runs");
    if (sync.currentPlayer >= JPlayer::getPlayers().size())
        return refuse(NetMsgType::Sync, "player index " + std::to_string(sync.currentPlayer) + " past the list of " +
                                            std::to_string(JPlayer::getPlayers().size()));
    if (sync.shotEnded && world.state != kStateShotRunning)
        return refuse(NetMsgType::Sync, "the end of a shot while none runs");
    JPlayer::setCurrentIndex(int32_t(sync.currentPlayer));
    if (sync.shotEnded)
        game->endShot();
    else
        world.setState(kStateAiming);
    return true;
}

bool JNMsgStrike::applyBody(const CNetBody& body)
{
    JWorld& world = JWorld::instance();
    if (!matchRunning() || world.state == kStateShotRunning) {
        strikeDueTime = -1;
        return refuse(NetMsgType::Strike, matchRunning() ? "a shot runs" : "no match runs");
    }
    const uint32_t now = frameClock().time;
    if (strikeDueTime < 0) {
        strikeDueTime = int64_t(uint32_t(now + kStrikeDelayMs));
        return false;
    }
    if (int32_t(now - uint32_t(strikeDueTime)) < 0) // the clock wraps
        return false;
    strikeDueTime = -1;
    world.striker = false;
    seedRandom(std::get<CStrikeBody>(body).seed);
    world.strike();
    return true;
}

bool JNMsgUpdateHitParams::applyBody(const CNetBody& body)
{
    if (!resolveHitParams(std::get<CHitParamsBody>(body), JWorld::instance().shot))
        return refuse(NetMsgType::UpdateHitParams, "no cue ball, or an unknown ball, class or pocket");
    return true;
}

bool JNMsgUpdateBall::applyBody(const CNetBody& body)
{
    const CUpdateBallBody& update = std::get<CUpdateBallBody>(body);
    const JPtr<JBall> ball = findBall(update.ball);
    if (!ball)
        return refuse(NetMsgType::UpdateBall, "unknown ball " + std::to_string(update.ball));
    // The record as the ball's own reader takes it (checked whole by the decoder already).
    CByteWriter record;
    record.u8(update.record.inPlay ? 1 : 0);
    if (update.record.inPlay)
        for (float value : update.record.transform)
            record.f32(value);
    const std::vector<uint8_t> bytes = record.take();
    CByteReader in(bytes);
    try {
        ball->applyUpdate(in);
    } catch (const std::exception& error) {
        return refuse(NetMsgType::UpdateBall, error.what());
    }
    return true;
}

bool JNMsgSpecialAction::applyBody(const CNetBody& body)
{
    JWorld& world = JWorld::instance();
    const CSpecialActionBody& action = std::get<CSpecialActionBody>(body);
    JGame* game = getCurrentGame();
    if (!game)
        return refuse(NetMsgType::SpecialAction, "no match runs");
    const std::vector<std::string>& offered = world.specialActions;
    size_t index = 0;
    while (index < offered.size() && !equalsIgnoringCase(offered[index], action.name))
        ++index;
    if (index == offered.size())
        return refuse(NetMsgType::SpecialAction, "\"" + action.name + "\" is not offered");
    world.specialActionIndex = int32_t(index);
    if (!action.performed)
        return true;
    game->doAction(action.name);
    if (world.striker) {
        world.setState(kStateWaiting);
        world.setState(kStateAiming);
        JNMsg::sendSync(world, false);
    } else {
        world.setState(kStateWaiting);
    }
    return true;
}

bool JNMsgBallPocketEvent::applyBody(const CNetBody& body)
{
    const JWorld& world = JWorld::instance();
    const CBallPocketEventBody& event = std::get<CBallPocketEventBody>(body);
    if (const char* why = judgedEventRefusal(world))
        return refuse(NetMsgType::BallPocketEvent, why);
    const JPtr<JBall> ball = findBall(event.ball);
    if (!ball)
        return refuse(NetMsgType::BallPocketEvent, "unknown ball " + std::to_string(event.ball));
    const JPtr<JPocket> pocket = event.pocket == -1 ? nullptr : findPocket(event.pocket);
    if (event.pocket != -1 && !pocket)
        return refuse(NetMsgType::BallPocketEvent, "unknown pocket " + std::to_string(event.pocket));
    if (pocket)
        getCurrentGame()->onBallPocketed(*ball, pocket.get());
    else
        getCurrentGame()->onBallOffTable(*ball);
    return true;
}

namespace {

bool applyLineEvent(NetMsgType type, const CNetBody& body)
{
    const CBallLineEventBody& event = std::get<CBallLineEventBody>(body);
    if (const char* why = judgedEventRefusal(JWorld::instance()))
        return refuse(type, why);
    const JPtr<JBallClass> ballClass = findBallClass(event.ballClass);
    if (!ballClass)
        return refuse(type, "unknown ball class " + std::to_string(event.ballClass));
    if (type == NetMsgType::BallCenterlineEvent)
        getCurrentGame()->onBallCenterline(*ballClass);
    else
        getCurrentGame()->onBallRail(*ballClass);
    return true;
}

} // namespace

bool JNMsgBallCenterlineEvent::applyBody(const CNetBody& body)
{
    return applyLineEvent(NetMsgType::BallCenterlineEvent, body);
}

bool JNMsgBallRailEvent::applyBody(const CNetBody& body)
{
    return applyLineEvent(NetMsgType::BallRailEvent, body);
}

bool JNMsgBallTouchEvent::applyBody(const CNetBody& body)
{
    const CBallTouchEventBody& event = std::get<CBallTouchEventBody>(body);
    if (const char* why = judgedEventRefusal(JWorld::instance()))
        return refuse(NetMsgType::BallTouchEvent, why);
    const JPtr<JBallClass> a = findBallClass(event.first);
    const JPtr<JBallClass> b = findBallClass(event.second);
    if (!a || !b)
        return refuse(NetMsgType::BallTouchEvent,
                      "unknown ball class " + std::to_string(a ? event.second : event.first));
    getCurrentGame()->onBallTouch(*a, *b);
    return true;
}

bool JNMsgSimSync::applyBody(const CNetBody& body)
{
    JWorld& world = JWorld::instance();
    const CSimSyncBody& sync = std::get<CSimSyncBody>(body);
    if (world.striker)
        return refuse(NetMsgType::SimSync, "this computer judges the shot");
    if (world.state != kStateShotRunning || !world.newtonWorld)
        return true; // no shot runs: nothing to correct
    const int64_t lead = int64_t(sync.step) - int64_t(world.physicsStepCount);
    if (lead > kMaxSimSyncLead)
        return refuse(NetMsgType::SimSync,
                      "step " + std::to_string(sync.step) + " lies further ahead than a shot runs");
    if (lead > 0)
        return false; // waits for the local simulation to reach that step
    if (lead < 0)
        return true; // stale

    std::vector<JPtr<JBall>> balls;
    balls.reserve(sync.balls.size());
    for (const CSimSyncBody::Ball& entry : sync.balls) {
        balls.push_back(findBall(entry.id));
        if (!balls.back())
            return refuse(NetMsgType::SimSync, "unknown ball " + std::to_string(entry.id));
    }
    for (size_t i = 0; i < balls.size(); ++i) {
        const CSimSyncBody::Ball& entry = sync.balls[i];
        JBall& ball = *balls[i];
        if (!entry.inPlay) {
            if (isBallInPlay(ball))
                ball.removeBody();
            continue;
        }
        if (isBallInPlay(ball) && ball.body) {
            float local[16];
            NewtonBodyGetMatrix(ball.body, local);
            const float dx = local[12] - entry.matrix[12], dy = local[13] - entry.matrix[13],
                        dz = local[14] - entry.matrix[14];
            if (dx * dx + dy * dy + dz * dz <= kSimSyncTolerance)
                continue;
        }
        if (!isBallInPlay(ball))
            ball.createNode(CMatrix::identity());
        if (!ball.body)
            continue;
        NewtonBodySetMatrix(ball.body, entry.matrix.data());
        NewtonBodySetVelocity(ball.body, entry.velocity.data());
        NewtonBodySetOmega(ball.body, entry.omega.data());
        NewtonWorldUnfreezeBody(world.newtonWorld, ball.body);
    }
    return true;
}

} // namespace Tk3D
