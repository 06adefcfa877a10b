// Noise fields as images: a cell-noise field and a fractal field are written as TGA files (into
// the test's folder, and into $TK_TEST_SHOTS when it is set, to look at), and their values are
// checked for what the eye expects: the whole range used, no flat areas, smooth at pixel scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <span>
#include <vector>

#include "engine/core/FileReplace.h"
#include "engine/core/Random.h"
#include "engine/noise/CellNoise.h"
#include "engine/noise/FractalNoise.h"
#include "engine/noise/Noise.h"
#include "engine/texture/ImageHeader.h"
#include "engine/texture/tests/ImageFiles.h"
#include "tests/support/TempFolder.h"

using namespace Tk3D;

namespace {

constexpr uint16_t kSide = 256;

// A field of kSide x kSide values.
struct CField {
    std::vector<float> values;
    float at(int x, int y) const { return values[size_t(y) * kSide + size_t(x)]; }
};

CField sampleField(const std::function<float(float u, float v)>& f)
{
    CField field;
    field.values.reserve(size_t(kSide) * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            field.values.push_back(f(float(x) / kSide, float(y) / kSide));
    return field;
}

// Writes the field as a grey image, low..high mapped to black..white, and checks the file.
void saveField(const CField& field, float low, float high, const std::string& name, const Testing::TempFolder& folder)
{
    const std::vector<uint8_t> file = Testing::ImageFiles::tga(kSide, kSide, 24, [&](uint32_t x, uint32_t y, uint32_t) {
        const float v = std::clamp((field.at(int(x), int(y)) - low) / (high - low), 0.0f, 1.0f);
        const uint32_t grey = uint32_t(std::lround(v * 255.0f));
        return 0xff000000u | grey << 16 | grey << 8 | grey;
    });
    const CImageHeader header = checkImageHeader(file);
    EXPECT_EQ(header.width, kSide);
    EXPECT_EQ(header.height, kSide);
    const std::span<const char> bytes(reinterpret_cast<const char*>(file.data()), file.size());
    writeFileReplacing((folder / (name + ".tga")).string(), bytes);
    if (const char* shots = std::getenv("TK_TEST_SHOTS"); shots && *shots)
        writeFileReplacing((std::filesystem::path(shots) / (name + ".tga")).string(), bytes);
}

struct CFieldStats {
    float low, high, mean, largestStep;
};

CFieldStats statsOf(const CField& field)
{
    CFieldStats s{field.values[0], field.values[0], 0.0f, 0.0f};
    double sum = 0.0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const float v = field.at(x, y);
            s.low = std::min(s.low, v);
            s.high = std::max(s.high, v);
            sum += v;
            if (x + 1 < kSide)
                s.largestStep = std::max(s.largestStep, std::fabs(field.at(x + 1, y) - v));
            if (y + 1 < kSide)
                s.largestStep = std::max(s.largestStep, std::fabs(field.at(x, y + 1) - v));
        }
    s.mean = float(sum / (double(kSide) * kSide));
    return s;
}

// The share of 16 x 16 blocks whose values span less than `flat`.
float flatBlockShare(const CField& field, float flat)
{
    int flatBlocks = 0, blocks = 0;
    for (int by = 0; by < kSide; by += 16)
        for (int bx = 0; bx < kSide; bx += 16) {
            float low = 1e30f, high = -1e30f;
            for (int y = by; y < by + 16; ++y)
                for (int x = bx; x < bx + 16; ++x) {
                    low = std::min(low, field.at(x, y));
                    high = std::max(high, field.at(x, y));
                }
            flatBlocks += high - low < flat;
            ++blocks;
        }
    return float(flatBlocks) / float(blocks);
}

} // namespace

TEST(NoiseImages, CellNoiseFieldIsSmoothBlobsOverTheWholeRange)
{
    Testing::TempFolder folder("tk-noise-images");
    // Two units across: about twenty cells of 0.1 each way.
    const CField field = sampleField([](float u, float v) { return cellNoise({2.0f * u, 2.0f * v, 0.0f}, 0.0f); });
    saveField(field, 0.0f, 1.0f, "cell_noise", folder);
    const CFieldStats s = statsOf(field);
    EXPECT_GE(s.low, 0.0f);
    EXPECT_LT(s.high, 1.0f);
    EXPECT_LT(s.low, 0.3f);
    EXPECT_GT(s.high, 0.7f);
    EXPECT_NEAR(s.mean, 0.5f, 0.1f);
    EXPECT_LT(s.largestStep, 0.1f) << "no seams between cells";
    EXPECT_LT(flatBlockShare(field, 0.02f), 0.05f);

    // A later time gives another pattern at the same place.
    const CField later = sampleField([](float u, float v) { return cellNoise({2.0f * u, 2.0f * v, 0.0f}, 0.3f); });
    saveField(later, 0.0f, 1.0f, "cell_noise_later", folder);
    int changed = 0;
    for (size_t i = 0; i < field.values.size(); ++i)
        changed += std::fabs(field.values[i] - later.values[i]) > 0.05f;
    EXPECT_GT(changed, int(field.values.size() / 2));
}

TEST(NoiseImages, FractalFieldHasDetailAtEveryScale)
{
    Testing::TempFolder folder("tk-noise-images");
    // The same gradient tables whether this test runs alone or after others.
    seedRandom(1);
    initNoise();
    // Eight lattice cells across, five and a half octaves of lacunarity 2.
    const CField field = sampleField([](float u, float v) {
        return fractalNoise({8.0f * u, 8.0f * v, 0.5f}, 0.8f, 2.0f, 5.5f);
    });
    const CFieldStats s = statsOf(field);
    saveField(field, -0.8f, 0.8f, "fractal_noise", folder);
    EXPECT_LT(s.low, -0.3f);
    EXPECT_GT(s.high, 0.3f);
    EXPECT_NEAR(s.mean, 0.0f, 0.15f);
    EXPECT_LT(flatBlockShare(field, 0.02f), 0.02f);
    // The first two octaves alone are smooth at pixel scale; the finer octaves add detail there
    // (the finest has a lattice cell per pixel) and change the field by more than pixel noise,
    // but far less than its own range.
    const CField coarse = sampleField([](float u, float v) {
        return fractalNoise({8.0f * u, 8.0f * v, 0.5f}, 0.8f, 2.0f, 2.0f);
    });
    saveField(coarse, -0.8f, 0.8f, "fractal_noise_2_octaves", folder);
    const CFieldStats c = statsOf(coarse);
    EXPECT_LT(c.largestStep, 0.1f);
    EXPECT_GT(s.largestStep, 1.5f * c.largestStep);
    EXPECT_LT(s.largestStep, 0.25f);
    double difference = 0.0;
    for (size_t i = 0; i < field.values.size(); ++i)
        difference += std::fabs(field.values[i] - coarse.values[i]);
    difference /= double(field.values.size());
    EXPECT_GT(difference, 0.02);
    EXPECT_LT(difference, 0.5 * (s.high - s.low));
}
