/*
 * Checks the rounding of quad capacities and the index pattern, including both sides of the 16-bit
 * limit.
 */
#include "engine/buffers/QuadIndices.h"

#include <gtest/gtest.h>

#include <vector>

namespace Tk3D {
namespace {

TEST(QuadIndices, CapacityGrowsInSteps)
{
    EXPECT_EQ(quadCapacityFor(1), 4096u);
    EXPECT_EQ(quadCapacityFor(4096), 4096u);
    EXPECT_EQ(quadCapacityFor(4097), 8192u);
    EXPECT_EQ(quadCapacityFor(16384), 16384u);
    EXPECT_EQ(quadCapacityFor(0), 0u);
    // Too many quads give no value, unlike 0 quads, which give 0.
    EXPECT_FALSE(quadCapacityFor(16385));
}

TEST(QuadIndices, TwoTrianglesPerQuad)
{
    std::vector<uint16_t> out(12);
    fillQuadIndices(out.data(), 2);
    EXPECT_EQ(out, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
}

TEST(QuadIndices, LastQuadOfTheLargestBufferFitsSixteenBits)
{
    std::vector<uint16_t> out(6 * kMaxQuads);
    fillQuadIndices(out.data(), kMaxQuads);
    // The last index of quad 16383: 4 * 16383 + 3 = 65535.
    EXPECT_EQ(out[6 * (kMaxQuads - 1) + 5], 65535);
}

} // namespace
} // namespace Tk3D
