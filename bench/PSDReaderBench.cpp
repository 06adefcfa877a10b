// Reading a large layered PSD file into plain data, and decoding the channels of all its layers:
// a 2048 x 1536 document with a run-length background, 36 run-length layers and 8 text layers.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/psd/PSDFile.h"
#include "engine/psd/tests/PSDWriter.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

// A layer of horizontal bands (runs and literal stretches in every row).
CPSDTestLayer bandedLayer(const std::string& name, int32_t left, int32_t top, int32_t w, int32_t h, uint8_t seed)
{
    // Only the name and the rectangle are wanted from solidLayer; its channels are cleared and
    // replaced by the banded ones below.
    CPSDTestLayer layer = solidLayer(name, left, top, w, h, {});
    layer.channels.clear();
    // In a PSD file channel -1 is the transparency mask and 0, 1 and 2 are red, green and blue.
    for (int16_t id = -1; id <= 2; ++id) {
        std::vector<std::vector<uint8_t>> rows;
        for (int32_t y = 0; y < h; ++y) {
            // The row's base value steps up by one every 16 rows and wraps in 8 bits: seed 10, id
            // -1 and y 0 give 10 - 40 = -30, stored as 226.
            std::vector<uint8_t> row(size_t(w), uint8_t(seed + id * 40 + y / 16));
            // Every 64 pixels, eight pixels that differ from their neighbours by 13 break the run,
            // so a packed row alternates between literals and runs.
            for (int32_t x = 0; x < w; x += 64)
                for (int32_t k = 0; k < 8 && x + k < w; ++k)
                    row[size_t(x + k)] = uint8_t(x * 7 + k * 13 + y);
            rows.push_back(packBitsRow(row));
        }
        layer.channels.push_back({id, runLengthChannel(rows)});
    }
    return layer;
}

// Built on the first call and then shared. Both benchmarks call this before their timed loop, so
// building the file is not measured.
const std::vector<uint8_t>& largeFile()
{
    static const std::vector<uint8_t> bytes = [] {
        CPSDTestFile file(2048, 1536);
        file.layers.push_back(bandedLayer("back", 0, 0, 2048, 1536, 10));
        // A grid of 6 x 6 layers: the last one (i = 35) starts at 1600, 1250 and ends at 1900,
        // 1450, still inside the document. Names repeat after 12 layers.
        for (int i = 0; i < 36; ++i)
            file.layers.push_back(
                bandedLayer("button" + std::to_string(i % 12), (i % 6) * 320, (i / 6) * 250, 300, 200, uint8_t(i * 5)));
        for (int i = 0; i < 8; ++i) {
            CEngineTestText text;
            text.text = u"Start a new game of nine-ball\rOptions";
            // The lengths must add up to the text, here and in the style runs: 30 characters
            // including the \r, then 7 for "Options".
            text.paragraphs = {{0, 30}, {2, 7}};
            text.styleRuns = {{30, 0, 24, {1, 1, 1, 1}}, {7, 1, 18, {1, 1, 0, 0}}};
            text.fonts = {"ArialMT", "Arial-BoldMT"};
            CPSDTestLayer layer = solidLayer("text" + std::to_string(i), 0, 0, 1, 1, {});
            layer.blocks = {{"TySh", textBlock({1, 0, 0, 1, 100.0 + i, 200.0 * i}, engineData(text))}};
            file.layers.push_back(layer);
        }
        return file.write();
    }();
    return bytes;
}

void readDocument(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = largeFile();
    for (auto _ : state) {
        CPSDDocument doc = readPSDDocument(bytes, "large.psd");
        benchmark::DoNotOptimize(doc.layers.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void readAndDecode(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = largeFile();
    // One buffer serves every layer in turn, so it has to hold the largest, the background: 2048 x
    // 1536 x 4 = 12,582,912 bytes. A bigger layer in largeFile() needs a bigger buffer here.
    std::vector<uint8_t> pixels(size_t(2048) * 1536 * 4);
    int64_t decoded = 0;
    for (auto _ : state) {
        const CPSDDocument doc = readPSDDocument(bytes, "large.psd");
        for (const CPSDLayerData& layer : doc.layers) {
            // Rows are packed at the layer's own width, not the document's: a 300 pixel wide layer
            // has a pitch of 1200 bytes.
            CPixelTarget target{pixels.data(), size_t(layer.layer.width()) * 4, uint32_t(layer.layer.width()),
                                uint32_t(layer.layer.height())};
            decodeLayerChannels({bytes.data() + layer.channelDataOffset, size_t(layer.layer.channelDataSize())},
                                layer.layer, target, "large.psd");
            // Counts pixels, not channel values, over all iterations: about 5.3 million for each
            // pass over the file. The rate counter below divides the sum by the elapsed time.
            decoded += int64_t(layer.layer.width()) * layer.layer.height();
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["Mpixels/s"] = benchmark::Counter(double(decoded) / 1e6, benchmark::Counter::kIsRate);
    state.counters["file_MB"] = double(bytes.size()) / 1e6;
}

} // namespace

BENCHMARK(readDocument)->Unit(benchmark::kMicrosecond);
BENCHMARK(readAndDecode)->Unit(benchmark::kMillisecond);
