// One 16 ms frame of a running shot on the computer that does not judge it, sixteen balls racked
// on the test table: the first frame of a break struck at full strength, and the same frame with the
// cue ball given a speed no strike gives (as a corrupted state could leave it). Both run the few
// sub-steps that the frame's milliseconds allow ("substeps"), none shorter than the fastest real
// ball needs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>

#include "game/pool/CueMaths.h"
#include "game/pool/Game.h"
#include "game/pool/tests/TestMatch.h"

using namespace Tk3D;

namespace {

void runFrames(benchmark::State& state, std::optional<float> cueSpeed)
{
    Testing::CTestMatch match(16, 2);
    JWorld& world = *match.world;
    const CVector3f front = world.getMarkPosition("front");
    const CVector3f back = world.getMarkPosition("back");
    world.shot.yaw = std::atan2(back.x - front.x, back.z - front.z);
    world.shot.strength = kMaxCueOffset;
    world.shot.cueBall = JIDClass<JBall>::find(0);
    int64_t subSteps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        match.rack();
        world.strike();
        world.striker = false; // the other computer's stepping, which the judge's sync ends
        stepAccumulator = 0;
        if (cueSpeed) {
            const float v[3] = {0, 0, *cueSpeed};
            NewtonBodySetVelocity(world.shot.cueBall->body, v);
        }
        state.ResumeTiming();
        match.game->stepSimulation(16);
        subSteps += world.physicsStepCount;
    }
    state.counters["substeps"] = benchmark::Counter(double(subSteps) / double(state.iterations()));
}

void BM_FrameOfABreak(benchmark::State& state)
{
    runFrames(state, std::nullopt);
}
BENCHMARK(BM_FrameOfABreak)->Unit(benchmark::kMicrosecond);

void BM_FrameOfAnImpossibleSpeed(benchmark::State& state)
{
    runFrames(state, 1e30f);
}
BENCHMARK(BM_FrameOfAnImpossibleSpeed)->Unit(benchmark::kMicrosecond);

} // namespace
