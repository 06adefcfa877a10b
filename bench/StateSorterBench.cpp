// One frame of opaque work through the state sorter: batches needing a texture and a shader out
// of a small pool of each, the typical shape of a room and table scene.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/render/OrderSorter.h"
#include "engine/render/StateSorter.h"

using namespace Tk3D;

namespace {

struct CountingState : CStateSorter::CState {
    void apply() override { ++applied; }
    int applied = 0;
};

struct CountingBatch : IRenderContext::COrderedBatch {
    void draw() override { ++drawn; }
    int drawn = 0;
};

void BM_StateSorterFrame(benchmark::State& st)
{
    const int batches = static_cast<int>(st.range(0));
    std::vector<CountingState> textures(32), shaders(8);
    std::vector<CountingBatch> items(static_cast<size_t>(batches));
    CStateSorter sorter;
    for (auto _ : st) {
        for (int i = 0; i < batches; ++i) {
            sorter.addState(&shaders[static_cast<size_t>(i * 7 % 8)]);
            sorter.addState(&textures[static_cast<size_t>(i * 13 % 32)]);
            sorter.addBatch(&items[static_cast<size_t>(i)]);
        }
        sorter.flush();
    }
    st.SetItemsProcessed(st.iterations() * batches);
}
BENCHMARK(BM_StateSorterFrame)->Arg(100)->Arg(1000)->Arg(10000);

void BM_OrderSorterFrame(benchmark::State& st)
{
    const int batches = static_cast<int>(st.range(0));
    std::vector<CountingBatch> items(static_cast<size_t>(batches));
    COrderSorter sorter;
    for (auto _ : st) {
        for (int i = 0; i < batches; ++i)
            sorter.add({static_cast<float>(i * 7919 % 1000), 1.0f, 2.0f}, &items[static_cast<size_t>(i)]);
        sorter.flush();
    }
    st.SetItemsProcessed(st.iterations() * batches);
}
BENCHMARK(BM_OrderSorterFrame)->Arg(100)->Arg(1000);

} // namespace
