// The water and ground tables: the wave step, the ground fractal, the Fresnel values and the bump
// frame sequence of "terra/water.txt".
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/core/Random.h"
#include "engine/terrain/WaterTables.h"
#include "engine/text/StructuredDataText.h"
#include "engine/text/tests/ReadText.h"

namespace Tk3D::Terrain {
namespace {

// A fresh object has a flat field, so a step has nothing to move and all the bytes it derives stay
// zero.
TEST(WaterTables, FlatWaveFieldGivesZeroBytes)
{
    CWaterTables tables;
    tables.stepWave();
    EXPECT_TRUE(std::all_of(tables.waveBytes().begin(), tables.waveBytes().end(), [](int8_t b) { return b == 0; }));
    EXPECT_EQ(tables.nextWave(), 0);
}

TEST(WaterTables, SeedingDrawsFromTheGeneratorAndStepsTheWaveEquation)
{
    // A fixed seed makes the draws repeatable. The counter belongs to the generator and not to the
    // tables, so only the difference across seed() is compared.
    seedRandom(7);
    const uint64_t before = randomDrawCount();
    CWaterTables tables;
    tables.seed();
    // 1024 + 163840 = 164864 draws. One draw more or less would shift each later value taken from
    // the same sequence.
    EXPECT_EQ(randomDrawCount() - before, uint64_t(32 * 32 + 5 * 128 * 128 * 2));
    EXPECT_EQ(tables.nextWave(), 2);
    for (int i = 0; i < 32; ++i) {
        EXPECT_GE(tables.randomAt(i, 3), -1.0f);
        EXPECT_LT(tables.randomAt(i, 3), 1.0f);
        // The table repeats every 32 entries in both directions, also for negative indices: 3 - 64
        // = -61 must land on 3, where a plain % 32 would give -29.
        EXPECT_EQ(tables.randomAt(i, 3), tables.randomAt(i + 32, 3 - 64));
    }
    // A single raised cell in the last buffer spreads to its wrapped neighbours.
    for (int b = 0; b < 3; ++b)
        std::fill(tables.wave(b).begin(), tables.wave(b).end(), 0.0f);
    // nextWave() is 2, so buffer 1 holds the latest state and buffer 0 the one before. Cell 0 is a
    // corner, which puts two of its four neighbours across the wrap.
    tables.wave(1)[0] = 1.0f;
    tables.stepWave();
    const std::vector<float>& cur = tables.wave(2);
    // Expected by hand with a factor of 0.01: 2 * 1 - 0 + 0.01 * (0 - 4 * 1) = 1.96 for the cell
    // itself, and 0.01 * 1 for each direct neighbour.
    EXPECT_FLOAT_EQ(cur[0], 1.96f);
    EXPECT_FLOAT_EQ(cur[1], 0.01f);
    // Cell 127 is the left neighbour across the row's end, 128 the cell one row on, and 127 * 128
    // the one in the last row. The diagonal cell 129 takes no part.
    EXPECT_FLOAT_EQ(cur[127], 0.01f);
    EXPECT_FLOAT_EQ(cur[128], 0.01f);
    EXPECT_FLOAT_EQ(cur[127 * 128], 0.01f);
    EXPECT_FLOAT_EQ(cur[129], 0.0f);
    EXPECT_EQ(tables.nextWave(), 0);
    // The normal leans away from the raised cell: its right neighbour gets a positive x.
    EXPECT_EQ(tables.waveBytes()[2 * 1], int8_t(std::lround(1 / std::sqrt(17.0) * 127)));
    // Each cell has two bytes, x then y, so cell 1 owns bytes 2 and 3. Its x is 127 / sqrt(17) =
    // 30.8, rounded to 31; its y is zero because the cells on either side of it in that direction
    // are equal.
    EXPECT_EQ(tables.waveBytes()[2 * 1 + 1], 0);
}

TEST(WaterTables, GroundFractalKeepsItsSeedsAndWraps)
{
    seedRandom(1);
    CWaterTables tables;
    tables.seed();
    const std::vector<float> h = makeGroundFractal(tables);
    ASSERT_EQ(h.size(), size_t(kGroundSize * kGroundSize));
    EXPECT_EQ(h[0], 0.0f);
    // Row 32, column 64 lies on the grid of seeds spaced 32 cells apart, which the subdivision
    // must leave at zero.
    EXPECT_EQ(h[32 * kGroundSize + 64], 0.0f);
    EXPECT_TRUE(std::none_of(h.begin(), h.end(), [](float v) { return v == -32768.0f; }));
    // The first diamond: the mean of four seeds plus the first random entry times 16·0.07.
    EXPECT_FLOAT_EQ(h[16 * kGroundSize + 16], tables.randomAt(1, 1) * 16 * kGroundRoughness);
    // The comparison is by magnitude, so the element found may be negative and needs fabs again
    // below.
    const float extreme = *std::max_element(h.begin(), h.end(),
                                            [](float a, float b) { return std::fabs(a) < std::fabs(b); });
    // The steps 16 + 8 + 4 + 2 + 1 add up to 31. Averaging cannot exceed its inputs, so each level
    // adds at most its step times the roughness.
    EXPECT_LT(std::fabs(extreme), 31 * kGroundRoughness);

    const std::vector<uint32_t> texels = makeGroundTexels(h);
    // Height 0 maps to 127, scaled to 381 / 4 = 95 in the top byte. The same scaling of 255 gives
    // the limit of 191 checked next.
    EXPECT_EQ(texels[0], uint32_t(127 * 3 / 4) << 24);
    EXPECT_TRUE(
        std::all_of(texels.begin(), texels.end(), [](uint32_t t) { return (t & 0xFFFFFF) == 0 && (t >> 24) <= 191; }));
}

TEST(WaterTables, FresnelTexels)
{
    const auto texels = makeFresnelTexels();
    EXPECT_EQ(texels[0], 255);
    EXPECT_EQ(texels[255], 6);
    // Sorted when read backwards means the values never rise from entry 0 to 255; equal neighbours
    // are allowed.
    EXPECT_TRUE(std::is_sorted(texels.rbegin(), texels.rend()));
}

struct SequenceCase {
    const char* text;
    const char* error; // "" when read
};

// Returns the error text, or "" when the sequence was read. `out` is written only after a
// successful read, so a faulty text leaves it as it was.
std::string readSequenceError(const std::string& text, CWaterSequence* out = nullptr)
{
    return Tk3D::Testing::readTextError(text, [&](CStructuredDataText& r) {
        const CWaterSequence sequence = readWaterSequence(r);
        if (out)
            *out = sequence;
    });
}

TEST(WaterTables, SequenceTextsAndTheirFaults)
{
    // The count is last - first + 1: 3 to 2 gives 0, 0 to 256 gives 257, and 0 to 255 gives the
    // permitted 256, so that case gets as far as the FPS check. The extreme pair would wrap to 0
    // in 32 bits and be reported as too few frames instead of too many.
    const SequenceCase cases[] = {
        {"firstFrame 3 lastFrame 3 FPS 10 fileName \"terra/w%02d.dds\"", ""},
        {"firstFrame 3 lastFrame 2 FPS 10 fileName \"w%d\"", "Number of frames is < 1 in terra/water.txt"},
        {"firstFrame 0 lastFrame 256 FPS 10 fileName \"w%d\"", "Number of frames is > 256 in terra/water.txt"},
        {"firstFrame -2147483648 lastFrame 2147483647 FPS 10 fileName \"w%d\"",
         "Number of frames is > 256 in terra/water.txt"},
        {"firstFrame 0 lastFrame 255 FPS 0 fileName \"w%d\"", "FPS is < 1 in terra/water.txt"},
        {"firstFrame 0 lastFrame 1 FPS -5 fileName \"w%d\"", "FPS is < 1 in terra/water.txt"},
        {"firstFrame 0 lastFrame 1 FPS x fileName \"w%d\"", "\"FPS\" is not an integer in terra/water.txt"},
        {"firstFrame 0 lastFrame 1 FPS 5 fileName \"w%s\"",
         "\"fileName\" is not a format of one integer in terra/water.txt"},
        {"firstFrame 0 lastFrame 1 FPS 5 fileName \"w%n%d\"",
         "\"fileName\" is not a format of one integer in terra/water.txt"},
        {"firstFrame 0 lastFrame 1 FPS 5 fileName \"w%d%d\"",
         "\"fileName\" is not a format of one integer in terra/water.txt"},
    };
    for (const SequenceCase& c : cases)
        EXPECT_EQ(readSequenceError(c.text), c.error) << c.text;
    // Without a fileName some error must come; its wording is left open here.
    EXPECT_NE(readSequenceError("firstFrame 0 lastFrame 1 FPS 5"), "");

    CWaterSequence one;
    ASSERT_EQ(readSequenceError(cases[0].text, &one), "");
    EXPECT_EQ(one.frameCount(), 1);
    // The number put into the name is firstFrame plus the index, here 3 + 0.
    EXPECT_EQ(one.frameName(0), "terra/w03.dds");
    EXPECT_EQ(one.frameOfEntry(0), 0);
    EXPECT_EQ(one.frameOfEntry(1), 0);
    // A cycle runs forwards and back, so one frame makes two entries of 100 ms at 10 FPS.
    EXPECT_EQ(one.cycleMs(), 200u);

    CWaterSequence three;
    ASSERT_EQ(readSequenceError("firstFrame 1 lastFrame 3 FPS 3 fileName \"f%d\"", &three), "");
    // Both end frames show twice in a row, as the way back starts with the frame just shown. Six
    // entries at 3 FPS last 2000 ms.
    const int expected[] = {0, 1, 2, 2, 1, 0};
    for (int e = 0; e < 6; ++e)
        EXPECT_EQ(three.frameOfEntry(e), expected[e]);
    EXPECT_EQ(three.frameName(2), "f3");
    EXPECT_EQ(three.cycleMs(), 2000u);
}

} // namespace
} // namespace Tk3D::Terrain
