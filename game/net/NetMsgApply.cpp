// Received messages: their creation from a payload, the decoding of their bodies, and what the
// receiving computer does with each. Every check runs before anything changes.
#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "engine/bytes/ByteReader.h"
#include "engine/bytes/ByteWriter.h"
#include "engine/core/Clock.h"
#include "engine/core/NameCompare.h"
#include "engine/core/Random.h"
#include "game/net/HitParamsMessage.h"
#include "game/net/NetMsg.h"
#include "game/net/NetMsgRules.h"
#include "game/net/SyncChecks.h"
#include "game/pool/Game.h"
#include "game/pool/Player.h"
#include "game/pool/World.h"

namespace Tk3D {

int64_t strikeDueTime = -1;

namespace {

// Whether `ball` is one the rules let the player in turn strike (any, while they name none).
bool isCueBallOfTheTurn(const JBall& ball)
{
    const JGame* game = getCurrentGame();
    if (!game || game->cueBalls.empty())
        return true;
    return std::ranges::any_of(game->cueBalls, [&](const JPtr<JBall>& cue) { return cue.get() == &ball; });
}

// Whether the judge's placement of `ball` in `phase` is the cue ball in hand of a turn that an
// action began again: not at rest but where the player's hand left it, which may be floating over
// another ball or lying across one.
bool isHandHeld(const JWorld& world, NetPhase phase, const JBall& ball)
{
    return phase == kPhaseWaiting && world.ballInHandMode != 0 && isCueBallOfTheTurn(ball);
}

// A point for the log, in metres to a tenth of a millimetre.
std::string pointText(const CVector3f& p)
{
    char text[96];
    std::snprintf(text, sizeof text, "(%.4f, %.4f, %.4f)", p.x, p.y, p.z);
    return text;
}

// A ball in play as it rests here: its id and its node's centre.
CRestingBall restingHere(int32_t id, const JBall& ball)
{
    const CMatrix at = ball.getNode()->getTransform();
    return {id, CVector3f(at._41, at._42, at._43)};
}

// The record of a ball in play where it lies here.
CBallRecord recordHere(const JBall& ball)
{
    CBallRecord record{true, {}};
    const CMatrix at = ball.getNode()->getTransform();
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            record.transform[size_t(4 * row + column)] = at.m[row][column];
    return record;
}

// A new sync, strike or match: the judge's placements since its last sync are settled.
void forgetJudgePlacements(CNetSessionView& session)
{
    session.restingSinceSync.clear();
    session.placedSinceSync.clear();
}

// The judge's sync settles its placements: a ball it rested inside a ball that lies at rest here
// and that it left alone (no record of it taken: this copy's own run of the shot left it there)
// loses its record as a placement refused on arrival does, with the same line, and goes back to
// where it lay here. A ball that the same sync places elsewhere is not left alone, whichever of
// the two records came first. A real judge places every ball, so that none is left alone.
void refuseRestsOnBallsLeftAlone(JWorld& world, uint32_t sender)
{
    CNetSessionView& session = netSessionView();
    const NetPhase phase = netPhase(world);
    std::vector<CRestingBall> leftAlone;
    for (const auto& [id, ball] : JIDClass<JBall>::registry())
        if (isBallInPlay(*ball) && !session.placedSinceSync.contains(id) && !isHandHeld(world, phase, *ball))
            leftAlone.push_back(restingHere(id, *ball));
    if (leftAlone.empty())
        return;
    for (const int32_t id : session.restingSinceSync) {
        const JPtr<JBall> ball = findBall(id);
        const auto before = session.placedSinceSync.find(id);
        if (!ball || !isBallInPlay(*ball) || before == session.placedSinceSync.end())
            continue;
        const auto why = restPlaceRefusal(recordHere(*ball), world, leftAlone);
        if (!why)
            continue;
        refuseNetMsg(NetMsgType::UpdateBall, sender, "ball " + std::to_string(id) + " " + *why);
        CByteReader in(before->second);
        ball->applyUpdate(in);
        if (isBallInPlay(*ball))
            leftAlone.push_back(restingHere(id, *ball));
    }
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

JPtr<JNMsg> JNMsg::createUnreadable(const CNetReceive& receive)
{
    const bool empty = !receive.data || receive.dataSize == 0;
    return makeJ<JNMsgUnreadable>(receive.sender, empty ? 0 : receive.dataSize, empty ? 0 : receive.data[0]);
}

bool JNMsgUnreadable::apply()
{
    if (m_size == 0)
        return refuseNetPayload("empty message", m_sender, "it carries no type");
    return refuseNetPayload("message of unknown type " + std::to_string(m_type), m_sender,
                            std::to_string(m_size) + " bytes of a type no message has");
}

template <NetMsgType N>
bool JNMsgStream<N>::apply()
{
    const bool done = applyChecked();
    m_held = !done;
    return done;
}

template <NetMsgType N>
void JNMsgStream<N>::drop()
{
    // A strike that waits for its time is the queue's head: the wait ends with it.
    if constexpr (N == NetMsgType::Strike)
        if (m_held)
            strikeDueTime = -1;
    m_held = false;
}

template <NetMsgType N>
bool JNMsgStream<N>::applyChecked()
{
    JWorld& world = JWorld::instance();
    std::string why;
    switch (admitNetMsg(N, int32_t(m_receive.sender), world, why)) {
    case NetAdmission::Ignore:
        return true;
    case NetAdmission::Refuse:
        if constexpr (N == NetMsgType::Strike)
            strikeDueTime = -1;
        return refuse(why);
    case NetAdmission::Take:
        break;
    }
    CNetDecodeLimits limits;
    const JGame* game = N == NetMsgType::GameStart ? world.pendingGame.get() : getCurrentGame();
    if (game)
        limits.maxPlayers = uint32_t(std::max(game->maxPlayers, 0));
    const std::span<const uint8_t> body(m_receive.data + 1, m_receive.dataSize - 1);
    const CNetDecoded decoded = decodeBody(N, body, limits);
    if (!decoded.body)
        return refuse(netRefusalText(decoded.refusal));
    // A peer's message never throws out of here: what the game still refuses ends as a refusal.
    try {
        return applyBody(*decoded.body);
    } catch (const std::exception& error) {
        if constexpr (N == NetMsgType::Strike)
            strikeDueTime = -1;
        return refuse(std::string("the game refused it: ") + error.what());
    } catch (...) {
        if constexpr (N == NetMsgType::Strike)
            strikeDueTime = -1;
        return refuse("the game refused it");
    }
}

template <NetMsgType N>
bool JNMsgStream<N>::refuse(const std::string& why) const
{
    return refuseNetMsg(N, m_receive.sender, why);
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
// Each message here has passed the protocol's rules (NetMsgRules.cpp: the right sender in the
// right phase); what follows checks what it carries against the game as it stands.

bool JNMsgGameStart::applyBody(const CNetBody& body)
{
    JWorld& world = JWorld::instance();
    CNetSessionView& session = netSessionView();
    if (session.matchStarted)
        return refuse("the match of this session has started already");
    const JGame* type = world.pendingGame.get();
    if (!type)
        return refuse("no game type was chosen here");
    const std::vector<CGameStartBody::Player>& entries = std::get<CGameStartBody>(body).players;
    if (entries.size() < size_t(std::max(type->minPlayers, 1)))
        return refuse(std::to_string(entries.size()) + " players, fewer than " + type->getName() + " needs");
    for (const CGameStartBody::Player& entry : entries) {
        const auto id = int32_t(entry.netId);
        if (id != world.localPlayerId && !session.members.contains(id))
            return refuse("player \"" + entry.name + "\" of computer " + std::to_string(entry.netId) +
                          ", which is not in the session");
    }
    // Never a match here without this computer's players: the host's began as this one joined.
    if (std::ranges::none_of(entries, [&](const auto& entry) { return int32_t(entry.netId) == world.localPlayerId; })) {
        refuse("none of its players is this computer's: the host's match began as it joined");
        if (world.onLeftOutOfMatch)
            world.onLeftOutOfMatch();
        return true;
    }
    JPlayer::PlayerList players;
    for (const CGameStartBody::Player& entry : entries) {
        if (int32_t(entry.netId) == world.localPlayerId)
            players.push_back(makeJ<JLocalPlayer>(entry.name));
        else
            players.push_back(makeJ<JRemotePlayer>(entry.name, int32_t(entry.netId)));
    }
    JPlayer::getPlayers() = std::move(players);
    JPlayer::setCurrentIndex(0);
    session.matchStarted = true;
    session.judgeId = session.hostId; // the host judges until the first strike
    session.shotEndTaken = false;
    forgetJudgePlacements(session);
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
    if (sync.currentPlayer >= JPlayer::getPlayers().size())
        return refuse("player index " + std::to_string(sync.currentPlayer) + " past the list of " +
                      std::to_string(JPlayer::getPlayers().size()));
    const NetPhase phase = netPhase(world);
    if (sync.shotEnded && phase != kPhaseShotRunning)
        return refuse(phase == kPhaseShotEnded ? "the end of this shot was taken already"
                                               : "the end of a shot while none runs");
    if (!sync.shotEnded && phase == kPhaseShotRunning)
        return refuse("a new turn before the end of the running shot");
    // The shot is judged for the player who struck it, as this computer saw the strike: a judge
    // that names another player would charge that player its foul.
    if (sync.shotEnded && int32_t(sync.currentPlayer) != world.strikerIndex)
        return refuse("the shot's end names player " + std::to_string(sync.currentPlayer) + ", but player " +
                      std::to_string(world.strikerIndex) + " struck");
    refuseRestsOnBallsLeftAlone(world, receive().sender);
    forgetJudgePlacements(netSessionView());
    JPlayer::setCurrentIndex(int32_t(sync.currentPlayer));
    if (sync.shotEnded) {
        netSessionView().shotEndTaken = true;
        game->endShot();
    } else {
        world.setState(kStateAiming);
    }
    return true;
}

bool JNMsgStrike::applyBody(const CNetBody& body)
{
    JWorld& world = JWorld::instance();
    if (!world.shot.cueBall || !isBallInPlay(*world.shot.cueBall)) {
        strikeDueTime = -1;
        return refuse("the shot's cue ball is not on the table");
    }
    // A ball in hand let go over another floats there, and the hand's cue does not strike it.
    if (world.ballInHandMode != 0 && !world.shot.cueBall->isCurrentPositionFree()) {
        strikeDueTime = -1;
        return refuse("the shot's cue ball in hand lies over another ball");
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
    CNetSessionView& session = netSessionView();
    session.judgeId = int32_t(receive().sender);
    session.shotEndTaken = false;
    session.pocketedThisShot.clear();
    forgetJudgePlacements(session);
    seedRandom(std::get<CStrikeBody>(body).seed);
    world.strike();
    return true;
}

bool JNMsgUpdateHitParams::applyBody(const CNetBody& body)
{
    JWorld& world = JWorld::instance();
    const CHitParamsBody& hit = std::get<CHitParamsBody>(body);
    if (const auto why = hitParamsRefusal(hit))
        return refuse(*why + ", which no cue gives");
    CHitParams resolved = world.shot;
    if (!resolveHitParams(hit, resolved))
        return refuse("no cue ball, or an unknown ball, class or pocket");
    // The player in turn aims only with a cue ball the rules give; the judge's record is the one it
    // played.
    if (netPhase(world) == kPhaseRemoteTurn && !isCueBallOfTheTurn(*resolved.cueBall))
        return refuse("ball " + std::to_string(resolved.cueBall->getId()) + " is not a cue ball of this turn");
    world.shot = resolved;
    return true;
}

bool JNMsgUpdateBall::applyBody(const CNetBody& body)
{
    JWorld& world = JWorld::instance();
    const CUpdateBallBody& update = std::get<CUpdateBallBody>(body);
    const JPtr<JBall> ball = findBall(update.ball);
    if (!ball)
        return refuse("unknown ball " + std::to_string(update.ball));
    if (const auto why = ballRecordRefusal(update.record, shotLimits(world)))
        return refuse("ball " + std::to_string(update.ball) + " " + *why);
    const NetPhase phase = netPhase(world);
    // At the end of a shot the judge's table loses only the balls it reported pocketed or off the
    // table during the shot (its events come before its placements).
    if (phase == kPhaseShotRunning && !update.record.inPlay && isBallInPlay(*ball) &&
        !netSessionView().pocketedThisShot.contains(update.ball))
        return refuse("ball " + std::to_string(update.ball) +
                      " taken off the table at the shot's end, though no pocket or fall of it was reported");
    // The judge's placements lead its syncs, every ball where it rests: each in play where a table
    // holds a resting ball and on none of the balls it placed before (the sync checks it against
    // those it left alone). The cue ball in hand of a turn that an action began again is not at
    // rest: it is where the player's hand left it, which may be floating over another ball, and no
    // resting ball is checked against it.
    const bool judgePlaces = phase != kPhaseRemoteTurn;
    const bool inHand = isHandHeld(world, phase, *ball);
    CNetSessionView& session = netSessionView();
    if (judgePlaces && update.record.inPlay && !inHand) {
        std::vector<CRestingBall> beside;
        for (const int32_t id : session.restingSinceSync) {
            const JPtr<JBall> other = id == update.ball ? nullptr : findBall(id);
            if (other && isBallInPlay(*other))
                beside.push_back(restingHere(id, *other));
        }
        if (const auto why = restPlaceRefusal(update.record, world, beside))
            return refuse("ball " + std::to_string(update.ball) + " " + *why);
    }
    if (phase == kPhaseRemoteTurn) {
        // The player in turn moves only the cue ball, by hand, on the table, when the rules give it.
        if (world.ballInHandMode == 0)
            return refuse("the rules gave no ball in hand");
        const JGame* game = getCurrentGame();
        if (!game || !game->cueBalls.contains(ball))
            return refuse("ball " + std::to_string(update.ball) + " is not the cue ball in hand");
        if (!update.record.inPlay)
            return refuse("a ball in hand taken off the table");
        // Only where a player here could put it, with the checks of this computer's own hand (its
        // transform turns and moves it only, as every placement's).
        const std::array<float, 16>& m = update.record.transform;
        const CVector3f point(m[12], m[13], m[14]);
        if (const char* why = world.ballInHandRefusal(*ball, point))
            return refuse("ball in hand at " + pointText(point) + ": " + why);
    }
    // The record as the ball's own reader takes it (checked whole by the decoder already).
    CByteWriter record;
    record.u8(update.record.inPlay ? 1 : 0);
    if (update.record.inPlay)
        for (float value : update.record.transform)
            record.f32(value);
    const std::vector<uint8_t> bytes = record.take();
    if (judgePlaces && !session.placedSinceSync.contains(update.ball)) {
        CByteWriter before;
        ball->writeState(before);
        session.placedSinceSync.emplace(update.ball, before.take());
    }
    CByteReader in(bytes);
    ball->applyUpdate(in);
    if (judgePlaces && update.record.inPlay && !inHand)
        session.restingSinceSync.insert(update.ball);
    else
        session.restingSinceSync.erase(update.ball);
    return true;
}

bool JNMsgSpecialAction::applyBody(const CNetBody& body)
{
    JWorld& world = JWorld::instance();
    const CSpecialActionBody& action = std::get<CSpecialActionBody>(body);
    JGame* game = getCurrentGame();
    const std::vector<std::string>& offered = world.specialActions;
    size_t index = 0;
    while (index < offered.size() && !equalsIgnoringCase(offered[index], action.name))
        ++index;
    if (index == offered.size())
        return refuse("\"" + action.name + "\" is not offered");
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
    const CBallPocketEventBody& event = std::get<CBallPocketEventBody>(body);
    const JPtr<JBall> ball = findBall(event.ball);
    if (!ball)
        return refuse("unknown ball " + std::to_string(event.ball));
    std::set<int32_t>& gone = netSessionView().pocketedThisShot;
    if (gone.contains(event.ball))
        return refuse("ball " + std::to_string(event.ball) + " left the table already in this shot");
    const JPtr<JPocket> pocket = event.pocket == -1 ? nullptr : findPocket(event.pocket);
    if (event.pocket != -1 && !pocket)
        return refuse("unknown pocket " + std::to_string(event.pocket));
    gone.insert(event.ball);
    if (pocket)
        getCurrentGame()->onBallPocketed(*ball, pocket.get());
    else
        getCurrentGame()->onBallOffTable(*ball);
    return true;
}

namespace {

// The class of a line event, or null when the registry holds none of its id.
JPtr<JBallClass> lineEventClass(const CNetBody& body)
{
    return findBallClass(std::get<CBallLineEventBody>(body).ballClass);
}

std::string unknownClass(const CNetBody& body)
{
    return "unknown ball class " + std::to_string(std::get<CBallLineEventBody>(body).ballClass);
}

} // namespace

bool JNMsgBallCenterlineEvent::applyBody(const CNetBody& body)
{
    const JPtr<JBallClass> ballClass = lineEventClass(body);
    if (!ballClass)
        return refuse(unknownClass(body));
    getCurrentGame()->onBallCenterline(*ballClass);
    return true;
}

bool JNMsgBallRailEvent::applyBody(const CNetBody& body)
{
    const JPtr<JBallClass> ballClass = lineEventClass(body);
    if (!ballClass)
        return refuse(unknownClass(body));
    getCurrentGame()->onBallRail(*ballClass);
    return true;
}

bool JNMsgBallTouchEvent::applyBody(const CNetBody& body)
{
    const CBallTouchEventBody& event = std::get<CBallTouchEventBody>(body);
    const JPtr<JBallClass> a = findBallClass(event.first);
    const JPtr<JBallClass> b = findBallClass(event.second);
    if (!a || !b)
        return refuse("unknown ball class " + std::to_string(a ? event.second : event.first));
    getCurrentGame()->onBallTouch(*a, *b);
    return true;
}

bool JNMsgSimSync::applyBody(const CNetBody& body)
{
    JWorld& world = JWorld::instance();
    const CSimSyncBody& sync = std::get<CSimSyncBody>(body);
    if (!world.newtonWorld)
        return true; // no physics here: nothing to correct
    const int64_t lead = int64_t(sync.step) - int64_t(world.physicsStepCount);
    if (lead > kMaxSimSyncLead)
        return refuse("step " + std::to_string(sync.step) + " lies further ahead than a shot runs");
    if (lead > 0)
        return false; // waits for the local simulation to reach that step
    if (lead < 0)
        return true; // stale

    std::vector<JPtr<JBall>> balls;
    balls.reserve(sync.balls.size());
    for (const CSimSyncBody::Ball& entry : sync.balls) {
        balls.push_back(findBall(entry.id));
        if (!balls.back())
            return refuse("unknown ball " + std::to_string(entry.id));
    }
    if (const auto why = simSyncRefusal(sync, shotLimits(world)))
        return refuse(*why);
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
