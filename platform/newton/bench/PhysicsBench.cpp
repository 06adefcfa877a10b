// The computer player's trial shots: a 16-ball break simulated on a table of a few thousand
// triangles, to rest (as the game stops a shot) and for the whole 15 s of table time.
#include "platform/newton/tests/PoolTable.h"

#include <benchmark/benchmark.h>

using namespace Tk3D::Physics::Testing;

namespace {

void breakShot(benchmark::State& state, bool stopAtRest, float seconds)
{
    const TableMesh mesh = makeTableMesh();
    PoolWorld built(mesh);
    const std::vector<unsigned char> stream = built.stream;
    int steps = 0;
    double simulated = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto* pw = new PoolWorld(mesh, &stream); // the game re-creates the table from its stream
        pw->rack();
        state.ResumeTiming();
        const float v[3] = {0.3f, 0, 750}, w[3] = {0, 0, 0};
        pw->strike(pw->balls[0], v, w);
        steps = pw->runShot(seconds, stopAtRest);
        simulated = pw->simulatedSeconds;
        state.PauseTiming();
        delete pw;
        state.ResumeTiming();
    }
    state.counters["triangles"] = mesh.triangleCount();
    state.counters["steps"] = steps;
    state.counters["table_s"] = simulated;
}

void BM_Break15sToRest(benchmark::State& state)
{
    breakShot(state, true, 15.0f);
}
void BM_Break15sFull(benchmark::State& state)
{
    breakShot(state, false, 15.0f);
}
void BM_Break2200ms(benchmark::State& state)
{
    breakShot(state, true, 2.2f);
}

} // namespace

BENCHMARK(BM_Break15sToRest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Break15sFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Break2200ms)->Unit(benchmark::kMillisecond);
