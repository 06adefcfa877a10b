// Reading a large generated scene: about 10,000 nodes and values and 50 MB of data blocks. Reports
// records per second and bytes per second of the record reader, and of reading and building the
// engine objects, beside a plain pass over the same bytes; the data blocks are handed on as views,
// so their size costs the reader nothing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/scenefile/SceneRecordReader.h"
#include "engine/scenefile/tests/MemorySceneResources.h"
#include "engine/scenefile/tests/SceneWriter.h"

using namespace Tk3D::SceneFile;
using Tk3D::SceneFile::Testing::CSceneWriter;

namespace {

constexpr int kGroups = 100;
constexpr int kNodesPerGroup = 50;
constexpr uint32_t kBlockBytes = 50u * 1024 * 1024 / kGroups;

// 100 model groups, each with one data block of 0.5 MB and 50 child nodes whose transform is a
// PRST value with a path-driven position; about 20,000 records in all.
const std::vector<uint8_t>& bigScene()
{
    static const std::vector<uint8_t> bytes = [] {
        CSceneWriter w(19);
        const std::vector<uint8_t> block(kBlockBytes, 0x5a);
        w.sceneHead().i32(kGroups);
        for (int g = 0; g < kGroups; ++g) {
            w.beginNode("Group", "MGRO");
            w.newRef(); // model-group data
            w.newRef();
            w.dataBlock(block.data(), kBlockBytes);
            w.u32(0);
            w.null().u32(0);
            w.i32(kNodesPerGroup);
            for (int n = 0; n < kNodesPerGroup; ++n) {
                w.beginNode("Ball", "NODE");
                w.newRef();
                w.tag("PRST");
                w.newRef();
                w.tag("PATH").literalFloat(0).newRef();
                w.u32(2).floats({0, 0, 0, 0, 1, 1, 1, 1});
                w.literal().floats({0, 0, 0, 1}).literalVector3(1, 1, 1).literalVector3(0, 0, 0);
                for (int i = 0; i < 4; ++i)
                    w.literalU32(1);
                w.literalBool(true);
            }
            w.plainTail();
        }
        w.i32(0).i32(0).i32(0).null().u32(0).i32(0).i32(0).string("");
        return w.bytes();
    }();
    return bytes;
}

void readRecords(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = bigScene();
    std::size_t records = 0;
    for (auto _ : state) {
        const SceneRecords r = readSceneRecords(bytes.data(), bytes.size());
        records = r.table.size();
        benchmark::DoNotOptimize(r.table.data());
    }
    state.counters["records/s"] = benchmark::Counter(double(records), benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(readRecords)->Unit(benchmark::kMillisecond);

// Records and then engine objects: nodes, PRST transforms, path interpolators with their paths,
// model groups standing in as groups, data blocks as views.
void readAndBuild(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = bigScene();
    std::size_t records = 0;
    for (auto _ : state) {
        const SceneRecords r = readSceneRecords(bytes.data(), bytes.size());
        Testing::CMemorySceneResources resources;
        resources.file = bytes.data();
        Tk3D::JPtr<Tk3D::JScene> scene = buildScene(r, resources);
        records = r.table.size();
        benchmark::DoNotOptimize(scene.get());
    }
    state.counters["records/s"] = benchmark::Counter(double(records), benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(readAndBuild)->Unit(benchmark::kMillisecond);

// The same bytes summed word by word: what touching every byte of the file once costs.
void plainPass(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = bigScene();
    for (auto _ : state) {
        uint64_t sum = 0;
        for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
            uint64_t word;
            std::memcpy(&word, bytes.data() + i, 8);
            sum += word;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(plainPass)->Unit(benchmark::kMillisecond);

} // namespace
