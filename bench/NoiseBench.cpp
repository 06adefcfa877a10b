// Noise per sample: one three-dimensional gradient noise, a fractal sum of 5.5 octaves and one
// cell-noise sample, each over a row of points as a texture generator would walk them.
#include <benchmark/benchmark.h>

#include "engine/noise/CellNoise.h"
#include "engine/noise/FractalNoise.h"
#include "engine/noise/Noise.h"

using namespace Tk3D;

namespace {

constexpr int kSamples = 1024;

template <class Sample>
void runRow(benchmark::State& st, Sample sample)
{
    for (auto _ : st) {
        float sum = 0.0f;
        for (int i = 0; i < kSamples; ++i)
            sum += sample(CVector3f(float(i) * 0.0173f, 0.37f + float(i) * 0.0051f, 2.5f));
        benchmark::DoNotOptimize(sum);
    }
    st.SetItemsProcessed(st.iterations() * kSamples);
}

void BM_Noise3(benchmark::State& st)
{
    runRow(st, [](const CVector3f& p) { return noise3(p); });
}
BENCHMARK(BM_Noise3);

void BM_FractalNoise(benchmark::State& st)
{
    runRow(st, [](const CVector3f& p) { return fractalNoise(p, 0.8f, 2.0f, 5.5f); });
}
BENCHMARK(BM_FractalNoise);

void BM_CellNoise(benchmark::State& st)
{
    runRow(st, [](const CVector3f& p) { return cellNoise(p, 0.25f); });
}
BENCHMARK(BM_CellNoise);

} // namespace
