// The process's random sequence: the C runtime's values for a seed, the draw counter, and the
// standard shuffle with its index rule.
#include "engine/core/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

using namespace Tk3D;

TEST(Random, SeedsGiveTheCRuntimeSequence)
{
    struct Case {
        uint32_t seed;
        std::vector<int32_t> first;
    };
    const Case cases[] = {
        {1, {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464}},
        {0, {38, 7719, 21238, 2437, 8855, 11797, 8365, 32285, 10450, 30612}},
    };
    for (const Case& c : cases) {
        seedRandom(c.seed);
        for (int32_t expected : c.first)
            EXPECT_EQ(nextRandom(), expected) << "seed " << c.seed;
    }
    // Reseeding restarts the sequence, and every value stays in 0..32767.
    seedRandom(20261214u);
    std::vector<int32_t> a(2000), b(2000);
    std::generate(a.begin(), a.end(), nextRandom);
    seedRandom(20261214u);
    std::generate(b.begin(), b.end(), nextRandom);
    EXPECT_EQ(a, b);
    EXPECT_TRUE(std::all_of(a.begin(), a.end(), [](int32_t v) { return v >= 0 && v <= kRandomMax; }));
}

TEST(Random, CountsEveryDraw)
{
    const uint64_t before = randomDrawCount();
    for (int i = 0; i < 5; ++i)
        nextRandom();
    seedRandom(7); // seeding draws nothing
    std::vector<int> v(10);
    randomShuffle(v.begin(), v.end());
    EXPECT_EQ(randomDrawCount() - before, 5u + 9u);
}

TEST(Random, ShuffleSwapsEachElementWithAnEarlierOrItself)
{
    // The rule written out: element k goes to the place of the draw modulo k + 1.
    seedRandom(3);
    std::vector<int> expected(12);
    std::iota(expected.begin(), expected.end(), 0);
    for (std::size_t k = 1; k < expected.size(); ++k)
        std::swap(expected[k], expected[std::size_t(nextRandom()) % (k + 1)]);

    seedRandom(3);
    std::vector<int> shuffled(12);
    std::iota(shuffled.begin(), shuffled.end(), 0);
    randomShuffle(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, expected);

    // Empty and single ranges draw nothing.
    const uint64_t before = randomDrawCount();
    std::vector<int> none, one{5};
    randomShuffle(none.begin(), none.end());
    randomShuffle(one.begin(), one.end());
    EXPECT_EQ(randomDrawCount(), before);
    EXPECT_EQ(one, std::vector<int>{5});
}

TEST(Random, IndicesAboveTheDrawRangeTakeSeveralDraws)
{
    struct Case {
        std::size_t bound;
        uint64_t draws;
    };
    const Case cases[] = {
        {1, 1}, {2, 1}, {32768, 1}, {32769, 2}, {std::size_t(1) << 30, 2}, {(std::size_t(1) << 30) + 1, 3}};
    for (const Case& c : cases) {
        seedRandom(11);
        const uint64_t before = randomDrawCount();
        const std::size_t index = randomIndexBelow(c.bound);
        EXPECT_LT(index, c.bound);
        EXPECT_EQ(randomDrawCount() - before, c.draws) << "bound " << c.bound;
    }
    // Two draws a and b give (a << 15 | b) modulo the bound.
    seedRandom(11);
    const std::size_t a = std::size_t(nextRandom()), b = std::size_t(nextRandom());
    seedRandom(11);
    EXPECT_EQ(randomIndexBelow(40000), (a << 15 | b) % 40000);
}
