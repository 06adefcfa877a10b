// Encoding and decoding each message body; the simulation sync with sixteen balls in play is the
// one sent after every physics sub-step of a shot.
#include <benchmark/benchmark.h>

#include "game/net/MessageBodies.h"

using namespace Tk3D;

namespace {

// Builds a sync whose balls have ids 0 to balls - 1. Matrix elements 0, 5, 10 and 15 are 1 and the
// others small and nonzero: ball 2 has 0.05 at k = 3. The rows are therefore no true rotation,
// which is enough for timing the coding alone.
CSimSyncBody simSyncOf(int balls)
{
    CSimSyncBody sync{1234, {}};
    for (int i = 0; i < balls; ++i) {
        CSimSyncBody::Ball ball{uint8_t(i), true, {}, {0.1f * i, 0, -0.2f}, {0, 3.0f, 0}};
        for (int k = 0; k < 16; ++k)
            ball.matrix[size_t(k)] = k % 5 == 0 ? 1.0f : 0.01f * float(i + k);
        sync.balls.push_back(ball);
    }
    return sync;
}

// Gives the sample body for a benchmark argument. The case numbers must keep the order of
// kBodyNames, and any number without a case, such as 10, gives the sixteen-ball sync.
CNetBody bodyFor(int64_t which)
{
    constexpr std::array<float, 16> kAt{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0.03f, -0.7f, 1};
    switch (which) {
    case 0:
        return CGameStartBody{{{"Player One", 0x1001}, {"Computer", 0x1001}, {"Guest", 0x2002}}};
    case 1:
        return CSyncBody{true, 1};
    case 2:
        return CStrikeBody{0x12345678};
    case 3:
        return CHitParamsBody{1.2f, 0.1f, 0.2f, -0.3f, 0.8f, 0, 3, 5};
    case 4:
        return CUpdateBallBody{7, {true, kAt}};
    case 5:
        return CSpecialActionBody{true, "PushOut"};
    case 6:
        return CBallPocketEventBody{9, 2};
    case 7:
        return CBallLineEventBody{BallLine::CenterLine, 3};
    case 8:
        return CBallLineEventBody{BallLine::Rail, 3};
    case 9:
        return CBallTouchEventBody{0, 4};
    default:
        return simSyncOf(16);
    }
}

// Indexed by the benchmark argument, so a new body needs its name here, its case in bodyFor and a
// longer DenseRange; an argument past the last name would read outside the array.
const char* const kBodyNames[] = {"game start (3 players)",
                                  "sync",
                                  "strike",
                                  "hit params",
                                  "update ball",
                                  "special action",
                                  "pocket event",
                                  "centre line event",
                                  "rail event",
                                  "touch event",
                                  "sim sync (16 balls)"};

// Times the encoding alone, as the body is built before the loop. The size is kept from the last
// pass because the payload dies with each one.
void BM_EncodePayload(benchmark::State& state)
{
    const CNetBody body = bodyFor(state.range(0));
    size_t bytes = 0;
    for (auto _ : state) {
        auto payload = encodePayload(body);
        bytes = payload.size();
        benchmark::DoNotOptimize(payload.data());
    }
    state.SetLabel(std::string(kBodyNames[state.range(0)]) + ", " + std::to_string(bytes) + " bytes");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
// DenseRange includes both ends: 0 to 10 runs eleven bodies, one for each name.
BENCHMARK(BM_EncodePayload)->DenseRange(0, 10);

// Encodes once outside the loop, then decodes the same bytes in every pass, so the throughput
// counts payload bytes read.
void BM_DecodePayload(benchmark::State& state)
{
    const auto payload = encodePayload(bodyFor(state.range(0)));
    for (auto _ : state) {
        auto decoded = decodePayload(payload);
        benchmark::DoNotOptimize(decoded.body);
    }
    state.SetLabel(std::string(kBodyNames[state.range(0)]) + ", " + std::to_string(payload.size()) + " bytes");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(payload.size()));
}
BENCHMARK(BM_DecodePayload)->DenseRange(0, 10);

// A refused payload costs one failed read: the sync cut before its end mark.
void BM_DecodeRefusedSimSync(benchmark::State& state)
{
    auto payload = encodePayload(simSyncOf(16));
    // Cut once before the timing starts, so each pass measures only the refusal.
    payload.resize(payload.size() - 4);
    for (auto _ : state) {
        auto decoded = decodePayload(payload);
        benchmark::DoNotOptimize(decoded.refusal);
    }
}
BENCHMARK(BM_DecodeRefusedSimSync);

} // namespace
