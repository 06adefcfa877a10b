// The main thread's work for one frame of a flooding peer: a full queue's worth of messages
// (kMaxAppliesPerFrame) pushed and drained, for the cheapest and the dearest kinds: strikes from a
// computer outside the session (refused), simulation syncs after their shot (let go), and, from
// the judging computer, ball updates (each ball's node and body made anew) and simulation syncs
// of sixteen balls at the local step (each ball compared, and moved when it lies off).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/Clock.h"
#include "game/net/NetMsg.h"
#include "game/net/NetMsgRules.h"
#include "game/net/StdQueueSync.h"
#include "game/pool/tests/TestMatch.h"

using namespace Tk3D;

namespace {

class CNullPeer final : public INetPeer {
public:
    void sendToAll(std::span<const uint8_t>, uint32_t, uint32_t) override {}
    void returnBuffer(uint32_t) override {}
};

struct CFloodMatch {
    CFloodMatch() : match(16, 0)
    {
        match.rack();
        JWorld& w = *match.world;
        w.initPhysics(false, false);
        w.peer = peer;
        w.localPlayerId = 3;
        w.sessionHost = false;
        w.striker = false;
        JPlayer::getPlayers() = {makeJ<JLocalPlayer>("Ann"), makeJ<JRemotePlayer>("Bert", 7)};
        resetNetSessionView();
        netMemberJoined(3, false);
        netMemberJoined(7, true);
        netSessionView().judgeId = 7;
        JNMsg::createQueue(w, std::make_unique<CStdQueueSync>(kIncomingQueuePlaces));
    }
    ~CFloodMatch()
    {
        JNMsg::destroyQueue(*match.world);
        match.world->peer = nullptr;
        resetNetSessionView();
    }

    // One frame: the payload pushed kMaxAppliesPerFrame times, then the frame's drain.
    void frame(const std::vector<uint8_t>& payload, uint32_t sender)
    {
        CNetReceive receive;
        receive.size = sizeof(receive);
        receive.sender = sender;
        receive.data = payload.data();
        receive.dataSize = uint32_t(payload.size());
        for (uint32_t i = 0; i < kMaxAppliesPerFrame; ++i)
            JNMsg::queuePush(JNMsg::create(receive, peer));
        frameClock().advance(20);
        JNMsg::pollMessages(*match.world);
    }

    Testing::CTestMatch match;
    std::shared_ptr<CNullPeer> peer = std::make_shared<CNullPeer>();
};

void runFlood(benchmark::State& state, int32_t worldState, const CNetBody& body, uint32_t sender)
{
    CFloodMatch flood;
    flood.match.world->state = worldState;
    flood.match.world->physicsStepCount = 10;
    const std::vector<uint8_t> payload = encodePayload(body);
    for (auto _ : state)
        flood.frame(payload, sender);
    state.SetItemsProcessed(int64_t(state.iterations()) * kMaxAppliesPerFrame);
}

CSimSyncBody sixteenBallsFarOff()
{
    CSimSyncBody sync{10, {}};
    for (uint8_t id = 0; id < 16; ++id) {
        CSimSyncBody::Ball ball{id, true, {}, {1, 0, 0}, {0, 1, 0}};
        ball.matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10.0f * id, 2.9f, -50, 1};
        sync.balls.push_back(ball);
    }
    return sync;
}

void BM_FloodRefusedStrikes(benchmark::State& state)
{
    runFlood(state, kStateRemoteTurn, CStrikeBody{1}, 66);
}
BENCHMARK(BM_FloodRefusedStrikes)->Unit(benchmark::kMicrosecond);

void BM_FloodLateSimulationSyncs(benchmark::State& state)
{
    runFlood(state, kStateWaiting, CSimSyncBody{10, {}}, 7);
}
BENCHMARK(BM_FloodLateSimulationSyncs)->Unit(benchmark::kMicrosecond);

void BM_FloodJudgeBallUpdates(benchmark::State& state)
{
    CUpdateBallBody update{3, {true, {}}};
    update.record.transform = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.1f, 0.028575f, 0.2f, 1};
    runFlood(state, kStateWaiting, update, 7);
}
BENCHMARK(BM_FloodJudgeBallUpdates)->Unit(benchmark::kMicrosecond);

void BM_FloodJudgeSimulationSyncs(benchmark::State& state)
{
    runFlood(state, kStateShotRunning, sixteenBallsFarOff(), 7);
}
BENCHMARK(BM_FloodJudgeSimulationSyncs)->Unit(benchmark::kMicrosecond);

} // namespace
