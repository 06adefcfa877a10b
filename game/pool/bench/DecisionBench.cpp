// A whole decision of the computer player, at each level from three positions: the racked break
// (16 balls), the nine-ball break (the cue ball in hand) and the table after a break. The search
// runs in the frame's slices as the game runs it (thinkSlice: search steps until 333 ms have passed),
// on a clock of this thread's CPU time, so that other work on the machine does not cut slices short;
// the engine clock advances by each slice's time between them. Counters: the decision's CPU time, the
// slices it needs (1 means the picture never stands still for more than one frame), the trials, and
// the shot chosen (its value, yaw and strength: a faster search must choose the same).
#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>

#include "engine/core/Clock.h"
#include "engine/core/Random.h"
#include "game/pool/Player.h"
#include "game/pool/ShotSearch.h"
#include "game/pool/tests/TestMatch.h"
#include "game/update/Thinking.h"

using namespace Tk3D;

namespace {

double threadMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return 1e3 * static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_nsec);
}

class CCpuClock : public IFrameClock {
public:
    uint32_t milliseconds() override { return static_cast<uint32_t>(threadMilliseconds()); }
    void sleep(uint32_t) override {}
};

class CSearchDriver : public IThinkingPlayer {
public:
    explicit CSearchDriver(JWorld& world) : m_world(world) {}
    bool commentaryEmpty() const override { return false; }
    void showThinking() override {}
    void thinkStep() override { m_world.think(false); }
    bool searchDone() const override { return m_world.searchDone; }

private:
    JWorld& m_world;
};

enum Position { kRackedBreak, kNineBallBreak, kAfterBreak };

// The break of the racked table: the cue ball hard at the apex ball.
CHitParams breakShot(JWorld& world)
{
    const CVector3f front = world.getMarkPosition("front");
    const CVector3f back = world.getMarkPosition("back");
    CHitParams hit;
    hit.yaw = std::atan2(back.x - front.x, back.z - front.z);
    hit.strength = 0.5f;
    hit.cueBall = JIDClass<JBall>::find(0);
    return hit;
}

// Every ball where the break's trial left it; balls that dropped leave the table.
void playBreak(Testing::CTestMatch& match)
{
    JWorld& world = *match.world;
    seedRandom(1);
    CHitParams result;
    match.game->simulateShot(breakShot(world), result, 15000);
    const auto inPlay = world.balls; // removing a ball changes the list
    for (const auto& ball : inPlay) {
        if (ball->trialPosition.y < 0.5f * world.ballRadius)
            ball->removeBody();
        else
            ball->updateBody(ball->trialPosition);
    }
    world.initPhysics(false, false);
}

// state.range(0): the position; range(1): the computer player's level.
void BM_Decision(benchmark::State& state)
{
    const auto position = static_cast<Position>(state.range(0));
    Testing::CTestMatch match(16, 2);
    match.rack();
    JWorld& world = *match.world;
    if (position == kNineBallBreak) {
        match.startNineBall(1);
    } else {
        match.game->cueBalls = {JIDClass<JBall>::find(0)};
        world.initPhysics(false, false);
        if (position == kAfterBreak)
            playBreak(match);
    }
    auto player = makeJ<JAIPlayer>("Robo");
    player->level = static_cast<int32_t>(state.range(1));
    world.thinkingPlayer = player;

    CCpuClock clock;
    CSearchDriver driver(world);
    double cpu = 0;
    int64_t slices = 0, trials = 0, mostSlices = 0;
    for (auto _ : state) {
        seedRandom(7);
        const int32_t trialsBefore = trialCounter;
        const double start = threadMilliseconds();
        world.think(true);
        int64_t decisionSlices = 0;
        for (bool done = false; !done;) {
            const double sliceStart = threadMilliseconds();
            done = thinkSlice(driver, clock);
            ++decisionSlices;
            frameClock().advance(static_cast<uint32_t>(threadMilliseconds() - sliceStart) + 16);
        }
        cpu += threadMilliseconds() - start;
        slices += decisionSlices;
        mostSlices = std::max(mostSlices, decisionSlices);
        trials += trialCounter - trialsBefore;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = cpu / n;
    state.counters["slices"] = static_cast<double>(slices) / n;
    state.counters["most_slices"] = static_cast<double>(mostSlices);
    state.counters["trials"] = static_cast<double>(trials) / n;
    state.counters["candidates"] = static_cast<double>(world.search.candidates.size());
    state.counters["best_value"] = static_cast<double>(world.bestValue);
    state.counters["best_yaw"] = static_cast<double>(world.bestShot.yaw);
    state.counters["best_strength"] = static_cast<double>(world.bestShot.strength);
}

} // namespace

BENCHMARK(BM_Decision)
    ->ArgsProduct({{kRackedBreak, kNineBallBreak, kAfterBreak}, {0, 1, 2, 3, 4}})
    ->ArgNames({"position", "level"})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
