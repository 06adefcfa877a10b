// One trial shot of the computer player from a break position: 16 balls racked on the test table,
// the cue ball struck hard into the rack, the shot stepped to rest (or the search's long limit)
// and judged; the unit of work of the shot search.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/core/Random.h"
#include "game/pool/tests/TestMatch.h"

using namespace Tk3D;

namespace {

void BM_TrialShotFromBreak(benchmark::State& state)
{
    Testing::CTestMatch match(16, 2);
    match.rack();
    const CVector3f front = match.world->getMarkPosition("front");
    const CVector3f back = match.world->getMarkPosition("back");
    CHitParams hit;
    hit.yaw = std::atan2(back.x - front.x, back.z - front.z);
    hit.strength = 0.5f;
    hit.cueBall = JIDClass<JBall>::find(0);
    CHitParams result;
    int64_t steps = 0;
    for (auto _ : state) {
        seedRandom(1);
        benchmark::DoNotOptimize(match.game->simulateShot(hit, result, 15000));
        steps += match.world->physicsStepCount; // counted from the trial's set-up
    }
    state.counters["substeps"] = benchmark::Counter(double(steps) / double(state.iterations()));
}
BENCHMARK(BM_TrialShotFromBreak)->Unit(benchmark::kMillisecond);

} // namespace
