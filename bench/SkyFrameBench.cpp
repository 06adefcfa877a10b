// One frame of the sky's portable work in the game's "rain" weather: the particle cloud pass
// (the field's wrap around a moving camera, the far-to-near sort, the quads) and the rain batch's
// 6000 streaks.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Random.h"
#include "engine/sky/CloudField.h"
#include "engine/sky/RainDrops.h"
#include "engine/sky/Weather.h"
#include "engine/text/StructuredDataText.h"

using namespace Tk3D;

namespace {

struct BenchTexture : JClass {};

// Ignores the texture's name and opens no image, so reading the presets costs no texture loading.
CWeatherTexture benchTexture(const std::string&, const char*)
{
    return makeJ<BenchTexture>();
}

// The presets are read once and stay alive in the static, so the returned reference can be held
// through a whole benchmark. If reading throws, the static stays unset and the next call tries
// again.
const CWeather& rainWeather()
{
    static CWeatherPresets presets = [] {
        std::ifstream file(TK_MEDIA_DIR "/sky/weather.txt", std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // A file that could not be opened also gives an empty text, so this one test covers both a
        // missing and an empty file.
        if (text.empty())
            throw std::runtime_error("no sky/weather.txt");
        CWeatherPresets p;
        CStructuredDataText reader;
        reader.open(text.data(), text.size());
        p.read(reader, "sky", benchTexture);
        return p;
    }();
    return presets.presetToSet("rain");
}

// The camera drifts across cell borders from frame to frame, as a player's does.
CVector3f benchCamera(int64_t frame)
{
    // x restarts after 4000 frames and z after 3000, which keeps the camera within 2800 and 1200
    // units of the origin however long the benchmark runs.
    return {float(frame % 4000) * 0.7f, 2.0f, float(frame % 3000) * -0.4f};
}

void BM_CloudParticleFrame(benchmark::State& st)
{
    const CWeather& w = rainWeather();
    // A fixed seed before the field is built makes its random draws repeat from run to run.
    seedRandom(1);
    std::vector<CCloudParticle> field = buildCloudField(w);
    const CCloudFieldLayout layout = cloudFieldLayout(w);
    std::vector<CSkyVertex> quads(4 * field.size());
    const float farLimit = cloudFarLimit(layout, 30000.0f);
    int64_t frame = 0;
    std::size_t written = 0;
    for (auto _ : st) {
        CVector3f camera = benchCamera(frame++);
        // Replaces the path's height of 2; the altitude fade below is computed from this value.
        camera.y = 2750.0f;
        placeCloudField(field.data(), field.size(), layout, camera);
        // Overwritten every frame, so the "quads" counter shows the last frame's number, not an
        // average.
        written = writeCloudQuads(field.data(), field.size(), layout, farLimit,
                                  cloudAltitudeFade(camera.y, layout.verticalRadius), 0x00B0B2B8u, quads.data());
        benchmark::DoNotOptimize(quads.data());
    }
    st.counters["particles"] = double(field.size());
    st.counters["quads"] = double(written);
    st.SetItemsProcessed(st.iterations() * int64_t(field.size()));
}
BENCHMARK(BM_CloudParticleFrame);

void BM_RainFrame(benchmark::State& st)
{
    const CWeather& w = rainWeather();
    seedRandom(1);
    const std::vector<CVector3f> drops = makeRainDrops(kRainDropCount);
    // Four vertices for each drop: 24,000 for 6000 drops.
    std::vector<CRainVertex> quads(4 * drops.size());
    int64_t frame = 0;
    for (auto _ : st) {
        const CRainFrame f = rainFrame(w, drops.size(), benchCamera(frame), {}, float(frame) * 0.016f);
        // Advanced only here because the call above reads frame twice, for the camera and for the
        // time (0.016 per frame, so frame 100 is at 1.6).
        ++frame;
        writeRainQuads(drops.data(), drops.size(), f, w.rainDropSize, quads.data());
        benchmark::DoNotOptimize(quads.data());
    }
    st.counters["drops"] = double(drops.size());
    st.SetItemsProcessed(st.iterations() * int64_t(drops.size()));
}
BENCHMARK(BM_RainFrame);

} // namespace
