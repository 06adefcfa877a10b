// The computer player's search and the aiming preview with 16 balls racked on the test table: the
// first slice of a search (placement-free generation of every target, bank and candidate, and the
// first trial), a slice whose trial earns the long recheck, and one preview frame of 400 steps.
// The world gives the search about 333 ms per frame; the preview runs once per drawn frame.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/core/Random.h"
#include "game/pool/ShotSearch.h"
#include "game/pool/tests/TestMatch.h"

using namespace Tk3D;

namespace {

// A match of 16 balls racked, ball 0 the cue ball, a computer player of `level` thinking.
struct CSearchMatch {
    explicit CSearchMatch(int32_t level) : match(16, 2)
    {
        match.rack();
        match.game->cueBalls = {findBall(0)};
        auto player = makeJ<JAIPlayer>("Robo");
        player->level = level;
        match.world->thinkingPlayer = player;
        match.world->initPhysics(false, false);
    }
    // The break: the cue ball hard into the rack.
    CHitParams breakShot() const
    {
        const CVector3f front = match.world->getMarkPosition("front");
        const CVector3f back = match.world->getMarkPosition("back");
        CHitParams hit;
        hit.yaw = std::atan2(back.x - front.x, back.z - front.z);
        hit.strength = 0.5f;
        hit.cueBall = findBall(0);
        return hit;
    }
    Testing::CTestMatch match;
};

void BM_SearchFirstSlice(benchmark::State& state)
{
    CSearchMatch s(0);
    JWorld& world = *s.match.world;
    size_t candidates = 0;
    for (auto _ : state) {
        seedRandom(1);
        world.think(true);
        world.think(false);
        candidates = world.search.candidates.size();
    }
    state.counters["candidates"] = double(candidates);
    state.counters["targets"] = double(world.search.targets.size());
}
BENCHMARK(BM_SearchFirstSlice)->Unit(benchmark::kMillisecond);

void BM_SearchSliceWithRecheck(benchmark::State& state)
{
    CSearchMatch s(2);
    JWorld& world = *s.match.world;
    const CHitParams hit = s.breakShot();
    for (auto _ : state) {
        seedRandom(1);
        world.bestValue = ShotSearch::kNoValue; // the first trial always beats it: the recheck runs
        world.candidate = hit;
        benchmark::DoNotOptimize(world.evaluateCandidate());
    }
}
BENCHMARK(BM_SearchSliceWithRecheck)->Unit(benchmark::kMillisecond);

void BM_PreviewFrame(benchmark::State& state)
{
    CSearchMatch s(0);
    const CHitParams hit = s.breakShot();
    std::vector<CTrajectoryVertex> points;
    for (auto _ : state) {
        seedRandom(1);
        s.match.game->traceTrajectory(hit, points);
    }
    state.counters["points"] = double(points.size());
}
BENCHMARK(BM_PreviewFrame)->Unit(benchmark::kMillisecond);

} // namespace
