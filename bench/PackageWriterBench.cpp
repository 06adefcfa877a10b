// A data set's worth of package: 10,000 items of mixed sizes (mostly small text and model files,
// some textures) in folders, written by the folder writer (its own work alone, then into a file),
// and the package index read back.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/resource/PackageFormat.h"
#include "engine/resource/PackageWriter.h"

using namespace Tk3D;

namespace {

constexpr int kItems = 10000;

struct Item {
    std::string name;
    uint32_t size;
};

// Sizes from a fixed generator: 70 % up to 1 KB, 25 % up to 16 KB, 5 % up to 256 KB; one item
// in ten is empty.
const std::vector<Item>& items()
{
    static const std::vector<Item> list = [] {
        std::vector<Item> out;
        uint32_t state = 12345;
        auto next = [&] { return state = state * 1664525u + 1013904223u; };
        for (int i = 0; i < kItems; ++i) {
            const uint32_t kind = next() % 100;
            const uint32_t limit = kind < 70 ? 1024 : kind < 95 ? 16 * 1024 : 256 * 1024;
            const uint32_t size = i % 10 == 0 ? 0 : next() % limit + 1;
            out.push_back(Item{"folder" + std::to_string(i % 97) + "/Item_" + std::to_string(next() % 1000000) + "_" +
                                   std::to_string(i) + ".dat",
                               size});
        }
        return out;
    }();
    return list;
}

uint64_t totalBytes()
{
    uint64_t total = 0;
    for (const Item& item : items())
        total += item.size;
    return total;
}

void pack(CPackageOutput& out)
{
    static const std::vector<uint8_t> data(256 * 1024, 0x5A);
    CFolderPackageWriter writer(out);
    uint64_t time = 133'000'000'000'000'000ull;
    for (const Item& item : items()) {
        const uint32_t id = writer.addPackageName(item.name);
        writer.setEntryTime(id, time += 10'000'000);
        writer.beginEntryIO2(id);
        writer.write(data.data(), item.size);
        writer.endEntryIO2();
    }
    writer.finishPackage();
}

// Keeps nothing: the writer's own work (names, records, name table, directory) without the copying.
class CDiscardingOutput : public CPackageOutput {
public:
    void append(const void*, std::size_t size) override { written += size; }
    void rewriteStart(const void*, std::size_t) override {}
    std::string name() const override { return "<discarded>"; }
    uint64_t written = 0;
};

void BM_PackTenThousandItemsWithoutStoringThem(benchmark::State& st)
{
    for (auto _ : st) {
        CDiscardingOutput out;
        pack(out);
        benchmark::DoNotOptimize(out.written);
    }
    st.SetItemsProcessed(st.iterations() * kItems);
}
BENCHMARK(BM_PackTenThousandItemsWithoutStoringThem)->Unit(benchmark::kMillisecond);

void BM_PackTenThousandItemsIntoAFile(benchmark::State& st)
{
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("tk_package_bench_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".tpk");
    for (auto _ : st) {
        pack(*CPackageFileOutput::create(path.string()));
    }
    std::filesystem::remove(path);
    st.SetItemsProcessed(st.iterations() * kItems);
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * totalBytes()));
}
BENCHMARK(BM_PackTenThousandItemsIntoAFile)->Unit(benchmark::kMillisecond);

void BM_ReadIndexOfTenThousandItems(benchmark::State& st)
{
    CPackageMemoryOutput out;
    pack(out);
    const std::vector<uint8_t>& bytes = out.bytes();
    for (auto _ : st) {
        PackageFormat::Index index = PackageFormat::readIndex(static_cast<uint32_t>(bytes.size()),
                                                              [&](uint32_t offset, uint32_t) {
                                                                  return bytes.data() + offset;
                                                              });
        if (index.names.size() != kItems)
            st.SkipWithError("wrong number of names");
        benchmark::DoNotOptimize(index);
    }
    st.SetItemsProcessed(st.iterations() * kItems);
}
BENCHMARK(BM_ReadIndexOfTenThousandItems)->Unit(benchmark::kMillisecond);

} // namespace
