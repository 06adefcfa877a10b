// The process's random sequence against the C runtime of Windows: for any seed both give the same
// values, so the game draws what a program using rand() would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "engine/core/Random.h"

using namespace Tk3D;

TEST(RandomOnWindows, MatchesTheCRuntime)
{
    for (unsigned seed : {1u, 0u, 12345u, 0xFFFFFFFFu, unsigned(std::time(nullptr))}) {
        std::srand(seed);
        seedRandom(seed);
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(nextRandom(), std::rand()) << "seed " << seed << ", value " << i;
    }
}
