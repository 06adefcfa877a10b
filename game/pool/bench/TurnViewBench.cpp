// The turn's first view at its start: the steeper pitch when it runs along a cushion beside the
// cue ball (the pitches searched one by one, each view's cloth counted over a grid of sight
// lines), and the quick answer for any other view.
#include <benchmark/benchmark.h>

#include <cmath>

#include "game/pool/CameraMaths.h"

using namespace Tk3D;

namespace {

constexpr float kR = 0.03f, kFov = 0.610865f, kAspect = 4.0f / 3.0f;
const CBoundingBoxf kCloth({-0.635f, -0.1f, -1.27f}, {0.635f, 0, 1.27f});
const CBoundingBoxf kTable({-0.78f, -0.8f, -1.42f}, {0.78f, 0.04f, 1.42f});

void turnView(benchmark::State& state, const CVector3f& cueBall, const CVector3f& aimedAt)
{
    const float yaw = std::atan2(aimedAt.x - cueBall.x, aimedAt.z - cueBall.z);
    const CCameraPose pose = cameraPoseFor(kCameraBehindCue, 0, -0.13f, kMatchCameraZoom,
                                           cameraOrientationOf(kMatchCameraPitch, yaw), cueBall, kR, kTable, kFov);
    float pitch = 0;
    for (auto _ : state) {
        pitch = turnViewPitch(kMatchCameraPitch, yaw, pose, aimedAt, kFov, kAspect, kCloth, kTable);
        benchmark::DoNotOptimize(pitch);
    }
    state.SetLabel("pitch " + std::to_string(pitch));
}

// The longest search: along the foot cushion, where no pitch up to the limit shows mostly cloth.
void BM_TurnViewAlongTheEndCushion(benchmark::State& state)
{
    turnView(state, {0, kR, 1.22f}, {-0.3f, kR, 1.22f});
}
BENCHMARK(BM_TurnViewAlongTheEndCushion)->Unit(benchmark::kMicrosecond);

void BM_TurnViewInACorner(benchmark::State& state)
{
    turnView(state, {0.585f, kR, 1.22f}, {0.485f, kR, 1.21f});
}
BENCHMARK(BM_TurnViewInACorner)->Unit(benchmark::kMicrosecond);

void BM_TurnViewMidTable(benchmark::State& state)
{
    turnView(state, {0, kR, 0}, {0.55f, kR, 1.2f});
}
BENCHMARK(BM_TurnViewMidTable)->Unit(benchmark::kMicrosecond);

} // namespace
