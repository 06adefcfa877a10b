// Random sequences of received messages, from random computers, applied through the incoming queue
// to a nine-ball match in random phases, with frames, engine time and the running shot's steps in
// between. Whatever arrives, nothing may crash or throw, and the match keeps its invariants: during
// a match the player list is not empty and the current player index lies in it, the number of balls
// stays what the rack made, and a frame of the running shot runs no more sub-steps than the
// milliseconds it owes allow (simulation syncs carry now and then values no shot gives).
//
// Input: a sequence of operations, each one byte followed by its arguments (missing bytes read as
// zero): 0 a phase, 1 a frame of engine time, 2 a step of the running shot, 3 and up a message.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

#include "engine/core/Clock.h"
#include "game/net/NetMsg.h"
#include "game/net/NetMsgRules.h"
#include "game/net/StdQueueSync.h"
#include "game/pool/NineBall.h"
#include "game/pool/ShotLimits.h"
#include "game/pool/tests/FakePeer.h"
#include "game/pool/tests/TestMatch.h"

using namespace Tk3D;

namespace {

// Computers: this one (3), the host (7), a third of the session (9), one outside it (66).
constexpr uint32_t kSenders[] = {3, 7, 9, 66};
constexpr int32_t kLocalId = 3, kHostId = 7;
constexpr size_t kMaxOperations = 200;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

class CInput {
public:
    explicit CInput(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    bool atEnd() const { return m_next >= m_bytes.size(); }
    uint8_t byte() { return m_next < m_bytes.size() ? m_bytes[m_next++] : 0; }
    uint32_t u32()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= uint32_t(byte()) << (8 * i);
        return value;
    }
    // An id from -1 to `count` - 1 and one past (unknown).
    int32_t id(int32_t count) { return int32_t(byte() % uint32_t(count + 2)) - 1; }
    float between(float low, float high) { return low + (high - low) * float(byte()) / 255.0f; }

private:
    std::span<const uint8_t> m_bytes;
    size_t m_next = 0;
};

struct CFuzzMatch {
    CFuzzMatch() : match(10, 0)
    {
        JWorld& w = *match.world;
        game = makeJ<JGame_9Ball>("match");
        w.pendingGame = game;
        w.onNetworkGameStart = [&w] { w.startGame(); };
        JNMsg::createQueue(w, std::make_unique<CStdQueueSync>(kIncomingQueuePlaces));
    }

    // A joined computer's match as the host started it: Ann here, Bert at the host.
    void reset()
    {
        JWorld& w = *match.world;
        JNMsg::queueEmpty();
        peer->clear();
        resetNetSessionView();
        netMemberJoined(kLocalId, false);
        netMemberJoined(kHostId, true);
        netMemberJoined(9, false);
        w.peer = peer;
        w.localPlayerId = kLocalId;
        w.sessionHost = false;
        w.striker = false;
        strikeDueTime = -1;
        frameClock().time = 100000;
        JPlayer::getPlayers() = {makeJ<JLocalPlayer>("Ann"), makeJ<JRemotePlayer>("Bert", kHostId)};
        w.startGame();
        netSessionView().matchStarted = true;
        netSessionView().judgeId = kHostId;
        w.state = kStateWaiting;
        balls = JIDClass<JBall>::registry().size();
    }

    void setPhase(CInput& in)
    {
        JWorld& w = *match.world;
        CNetSessionView& session = netSessionView();
        const size_t players = JPlayer::getPlayers().size();
        const uint8_t phase = in.byte() % 7;
        switch (phase) {
        case 0: // back in the menus, ready for another match start
            w.state = kStateStartMenus;
            session.matchStarted = in.byte() & 1;
            break;
        case 1: // a player at the other computer aims, maybe with the ball in hand
            if (players > 0)
                JPlayer::setCurrentIndex(int32_t(in.byte() % players));
            w.ballInHandMode = in.byte() % 4;
            w.state = kStateRemoteTurn;
            break;
        case 2: // a player here aims
            w.state = kStateAiming;
            break;
        case 3:
            w.state = kStateWaiting;
            break;
        case 4: // the other computer's shot
        case 5: // this computer's shot
            w.striker = phase == 5;
            session.shotEndTaken = false;
            w.physicsStepCount = 0;
            w.state = kStateShotRunning;
            break;
        default: // the judge changes
            session.judgeId = int32_t(kSenders[in.byte() % 4]);
            break;
        }
    }

    CNetBody body(CInput& in)
    {
        const auto ballCount = int32_t(balls);
        switch (NetMsgType(in.byte() % kNetMsgTypeCount)) {
        case NetMsgType::GameStart: {
            CGameStartBody start;
            const int count = in.byte() % 5;
            for (int i = 0; i < count; ++i)
                start.players.push_back({"P" + std::to_string(i), kSenders[in.byte() % 4]});
            return start;
        }
        case NetMsgType::Sync:
            return CSyncBody{bool(in.byte() & 1), uint32_t(in.byte() % 4)};
        case NetMsgType::Strike:
            return CStrikeBody{in.u32()};
        case NetMsgType::UpdateHitParams:
            return CHitParamsBody{in.between(-4, 4), in.between(0, 1.5f), in.between(-1, 1), in.between(-1, 1),
                                  in.between(0, 1),  in.id(ballCount),    in.id(ballCount),  in.id(6)};
        case NetMsgType::UpdateBall: {
            // The byte's low bit puts the ball in play; the others now and then lift it off the cloth
            // (5 m up, a radius up) or sink it into it.
            const int32_t id = in.id(ballCount);
            const uint8_t play = in.byte();
            constexpr float kHeights[8] = {0.028575f, 0.028575f, 0.028575f, 0.028575f,
                                           0.028575f, 5.0f,      0.05715f,  0.0142875f};
            CUpdateBallBody update{id, {bool(play & 1), {}}};
            const float x = in.between(-1, 1), z = in.between(-1.5f, 1.5f);
            update.record.transform = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, kHeights[(play >> 1) % 8], z, 1};
            return update;
        }
        case NetMsgType::SpecialAction: {
            const JWorld& w = *match.world;
            const uint8_t pick = in.byte();
            std::string name = pick % 3 == 0 ? "winTheMatch" : "declarePushOut";
            if (pick % 3 == 2 && !w.specialActions.empty())
                name = w.specialActions[pick % w.specialActions.size()];
            return CSpecialActionBody{bool(in.byte() & 1), name};
        }
        case NetMsgType::BallPocketEvent:
            return CBallPocketEventBody{in.id(ballCount), in.id(6)};
        case NetMsgType::BallCenterlineEvent:
            return CBallLineEventBody{BallLine::CenterLine, in.id(ballCount)};
        case NetMsgType::BallRailEvent:
            return CBallLineEventBody{BallLine::Rail, in.id(ballCount)};
        case NetMsgType::BallTouchEvent:
            return CBallTouchEventBody{in.id(ballCount), in.id(ballCount)};
        case NetMsgType::SimSync: {
            CSimSyncBody sync{match.world->physicsStepCount + int32_t(in.byte() % 5) - 2, {}};
            const int count = in.byte() % 4;
            uint8_t id = 0;
            for (int i = 0; i < count && id <= kMaxSimSyncBallId; ++i) {
                id = uint8_t(id + in.byte() % 4);
                if (id > kMaxSimSyncBallId)
                    break;
                CSimSyncBody::Ball ball{id++, bool(in.byte() & 1), {}, {}, {}};
                ball.matrix = {
                    1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, in.between(-100, 100), 2.8575f, in.between(-150, 150), 1};
                ball.velocity = {in.between(-50, 50), 0, in.between(-50, 50)};
                impossible(in, ball);
                sync.balls.push_back(ball);
            }
            return sync;
        }
        }
        return CStrikeBody{};
    }

    // Now and then a value no shot gives: a speed, spin or place of 1e30, a ball deep below the
    // table, a rotation that is none.
    static void impossible(CInput& in, CSimSyncBody::Ball& ball)
    {
        switch (in.byte() % 16) {
        case 0:
            ball.velocity[0] = 1e30f;
            break;
        case 1:
            ball.omega[1] = 1e30f;
            break;
        case 2:
            ball.matrix[12] = ball.matrix[14] = 1e30f;
            break;
        case 3:
            ball.matrix[13] = -500;
            break;
        case 4:
            for (int i = 0; i < 12; ++i)
                ball.matrix[size_t(i)] = 0;
            break;
        default:
            break;
        }
    }

    void deliver(CInput& in)
    {
        const uint32_t sender = kSenders[in.byte() % 4];
        const std::vector<uint8_t>& payload = payloads.emplace_back(encodePayload(body(in)));
        // A full queue would block this thread as it blocks a network thread: the frame drains first.
        if (JNMsg::queueSync()->freePlaces() == 0)
            return;
        CNetReceive receive;
        receive.size = sizeof(receive);
        receive.sender = sender;
        receive.data = payload.data();
        receive.dataSize = uint32_t(payload.size());
        receive.bufferHandle = uint32_t(payloads.size());
        check(JNMsg::queuePush(JNMsg::create(receive, peer)));
    }

    // A frame's stepping runs no more sub-steps than the milliseconds the shot owes allow, whatever
    // the syncs left in the bodies.
    void checkSubSteps(int32_t owed, int32_t before) const
    {
        const JWorld& w = *match.world;
        if (w.physicsStepCount < before)
            return; // the physics world was set up anew
        const int32_t shortest = int32_t(std::lround(1000 * subStepFor(shotLimits(w).fastest, shotLimits(w))));
        check(shortest >= 1);
        check(w.physicsStepCount - before <= owed / shortest + 1);
    }

    void checkInvariants() const
    {
        const JWorld& w = *match.world;
        const JPlayer::PlayerList& players = JPlayer::getPlayers();
        const bool matchRuns = w.state != kStateStartMenus && w.state != kStateNotInitialised;
        if (matchRuns) {
            check(!players.empty());
            check(JPlayer::getCurrentIndex() >= 0 && size_t(JPlayer::getCurrentIndex()) < players.size());
        }
        check(JIDClass<JBall>::registry().size() == balls);
    }

    Testing::CTestMatch match;
    JPtr<JGame_9Ball> game;
    std::shared_ptr<Testing::CFakePeer> peer = std::make_shared<Testing::CFakePeer>();
    size_t balls = 0;
    // The payloads of the run: a received message reads its bytes where the network left them.
    std::vector<std::vector<uint8_t>> payloads;
};

// Made once and kept until the process ends (never destroyed: the game's globals it leans on go
// first at exit).
CFuzzMatch& fuzzMatch()
{
    static CFuzzMatch* m = new CFuzzMatch;
    return *m;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CFuzzMatch& m = fuzzMatch();
    m.payloads.clear();
    m.payloads.reserve(kMaxOperations); // received messages keep pointers into it
    m.reset();
    CInput in({data, size});
    for (size_t operations = 0; !in.atEnd() && operations < kMaxOperations; ++operations) {
        JWorld& w = *m.match.world;
        switch (in.byte() % 8) {
        case 0:
            m.setPhase(in);
            break;
        case 1:
            frameClock().advance(uint32_t(in.byte()) * 4);
            JNMsg::pollMessages(w);
            break;
        case 2:
            if (w.state == kStateShotRunning && getCurrentGame()) {
                const int32_t milliseconds = int32_t(in.byte() % 64);
                const int32_t owed = std::max(stepAccumulator, 0) + milliseconds;
                const int32_t before = w.physicsStepCount;
                getCurrentGame()->stepShot(milliseconds);
                m.checkSubSteps(owed, before);
            }
            break;
        default:
            m.deliver(in);
            break;
        }
        m.checkInvariants();
    }
    JNMsg::queueEmpty();
    m.payloads.clear();
    return 0;
}
