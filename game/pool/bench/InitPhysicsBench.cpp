// Setting up the physics world for a shot with 16 balls on the test table: a rebuild from the
// serialised table (as before every networked strike) and the set-up that only resets the bodies
// (as before every trial shot of the computer player).
#include <benchmark/benchmark.h>

#include "game/pool/tests/TestMatch.h"

using namespace Tk3D;

namespace {

void BM_InitPhysicsFromStream(benchmark::State& state)
{
    Testing::CTestMatch match(16, 2);
    match.rack();
    match.world->initPhysics(false, false); // the table's trees are built and serialised once
    for (auto _ : state)
        match.world->initPhysics(false, true);
    state.SetLabel(std::to_string(match.world->balls.size()) + " balls, " +
                   std::to_string(match.world->collisionStream.bytes.size()) + " bytes of table");
}
BENCHMARK(BM_InitPhysicsFromStream)->Unit(benchmark::kMicrosecond);

void BM_InitPhysicsResetOnly(benchmark::State& state)
{
    Testing::CTestMatch match(16, 2);
    match.rack();
    match.world->initPhysics(false, false);
    for (auto _ : state)
        match.world->initPhysics(false, false);
}
BENCHMARK(BM_InitPhysicsResetOnly)->Unit(benchmark::kMicrosecond);

} // namespace
