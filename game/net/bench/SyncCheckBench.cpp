// The checks of a received simulation sync against what a shot can give: sixteen balls of a rack
// on the test table, all in play and moving (every ball checked and every pair compared), as a
// judge sends one after every physics sub-step of a shot.
#include <benchmark/benchmark.h>

#include <cmath>

#include "game/net/SyncChecks.h"

using namespace Tk3D;

namespace {

void BM_SimSyncCheckSixteenBalls(benchmark::State& state)
{
    const CShotLimits limits = shotLimits(0.17f, 0.028575f, 0.5f); // the "9ball" script's
    CSimSyncBody sync{10, {}};
    const float gap = 2.01f * limits.radius;
    for (int i = 0; i < 16; ++i) {
        const int row = int(std::sqrt(2.0f * float(i) + 0.25f) - 0.5f), column = i - row * (row + 1) / 2;
        CSimSyncBody::Ball ball{uint8_t(i), true, {}, {10.0f * i, 0, -20}, {0, 3, 1}};
        ball.matrix = {1,
                       0,
                       0,
                       0,
                       0,
                       1,
                       0,
                       0,
                       0,
                       0,
                       1,
                       0,
                       (float(column) - float(row) / 2) * gap,
                       limits.radius,
                       60 + float(row) * gap * 0.8660254f,
                       1};
        sync.balls.push_back(ball);
    }
    if (simSyncRefusal(sync, limits))
        state.SkipWithError("the rack was refused");
    for (auto _ : state)
        benchmark::DoNotOptimize(simSyncRefusal(sync, limits));
}
BENCHMARK(BM_SimSyncCheckSixteenBalls)->Unit(benchmark::kNanosecond);

} // namespace
