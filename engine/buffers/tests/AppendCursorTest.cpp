/*
 * Checks the append cursor without a device, using the sizes of the two shared buffers. A table of
 * cases covers where a block lands; separate tests cover refused blocks, closing and resetting.
 */
#include "engine/buffers/AppendCursor.h"

#include <gtest/gtest.h>

#include "tests/support/CaseName.h"

namespace Tk3D {
namespace {

constexpr uint32_t kVertexBytes = 0x80000;
constexpr uint32_t kIndexBytes = 0x10000;

// One placement: the state before it, the request, and the expected block and end position.
struct PlaceCase {
    const char* name;
    uint32_t capacity;
    uint32_t position; // reached by one earlier block of `position` single bytes
    uint32_t count;
    uint32_t stride;
    uint32_t offset;
    int32_t first;
    bool discard;
    uint32_t positionAfter;
};

class AppendCursorPlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(AppendCursorPlace, PlacesTheBlock)
{
    const PlaceCase& c = GetParam();
    CAppendCursor cursor(c.capacity);
    // Position 0 places nothing first, so the cursor is still fresh.
    if (c.position) {
        ASSERT_TRUE(cursor.place(c.position, 1));
        // Closing ends the block but keeps the position it reached.
        cursor.close();
    }
    const auto block = cursor.place(c.count, c.stride);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->offset, c.offset);
    EXPECT_EQ(block->size, c.count * c.stride);
    EXPECT_EQ(block->first, c.first);
    EXPECT_EQ(block->discard, c.discard);
    EXPECT_EQ(cursor.position(), c.positionAfter);
    EXPECT_EQ(cursor.openFirst(), c.first);
}

// RoundsUpToTheStride: byte 100 rounds up to 112, which is element 7 of 16 bytes, and 10 elements
// end at 272. WrapsWhenPastTheEnd: 8 bytes before the end rounds up to the end itself, where 16
// more do not fit, so the block goes to 0 and discards.
INSTANTIATE_TEST_SUITE_P(
    Blocks, AppendCursorPlace,
    ::testing::Values(PlaceCase{"RoundsUpToTheStride", kVertexBytes, 100, 10, 16, 112, 7, false, 272},
                      PlaceCase{"AlignedPositionStays", kVertexBytes, 96, 2, 16, 96, 6, false, 128},
                      PlaceCase{"FirstBlockDiscards", kVertexBytes, 0, 4, 32, 0, 0, true, 128},
                      PlaceCase{"WrapsWhenPastTheEnd", kVertexBytes, kVertexBytes - 8, 1, 16, 0, 0, true, 16},
                      PlaceCase{"EndingExactlyAtTheEndFits", kVertexBytes, kVertexBytes - 32, 2, 16, kVertexBytes - 32,
                                (kVertexBytes - 32) / 16, false, kVertexBytes},
                      PlaceCase{"WholeBufferFits", kVertexBytes, 64, kVertexBytes / 16, 16, 0, 0, true, kVertexBytes},
                      PlaceCase{"OddIndexPositionRoundsUp", kIndexBytes, 7, 3, 2, 8, 4, false, 14},
                      PlaceCase{"IndicesWrap", kIndexBytes, kIndexBytes - 2, 2, 2, 0, 0, true, 4}),
    Tk3D::Testing::CaseName());

TEST(AppendCursor, RefusesBlocksLargerThanTheBufferAndKeepsItsPlace)
{
    CAppendCursor cursor(kIndexBytes);
    ASSERT_TRUE(cursor.place(10, 2));
    cursor.close();
    // 32769 elements of 2 bytes are 65538, two more than the buffer has.
    EXPECT_FALSE(cursor.place(kIndexBytes / 2 + 1, 2));
    // The product is 2^33, which would wrap to 0 in 32 bits and pass for an empty block.
    EXPECT_FALSE(cursor.place(0x80000000u, 4)); // the byte size overflows 32 bits
    EXPECT_FALSE(cursor.place(1, 0));
    // Still the 10 x 2 bytes of the accepted block.
    EXPECT_EQ(cursor.position(), 20u);
    EXPECT_EQ(cursor.openFirst(), CAppendCursor::kNoBlock);
}

TEST(AppendCursor, CloseAnswersTheFirstElementOnceThenNoBlock)
{
    CAppendCursor cursor(kVertexBytes);
    EXPECT_EQ(cursor.openFirst(), CAppendCursor::kFreshBuffer);
    ASSERT_TRUE(cursor.place(3, 12));
    cursor.close();
    ASSERT_TRUE(cursor.place(2, 12));
    // The first block's 36 bytes are 3 elements of 12, so the second starts at element 3.
    EXPECT_EQ(cursor.close(), 3);
    EXPECT_EQ(cursor.close(), CAppendCursor::kNoBlock);
}

TEST(AppendCursor, ResetStartsOverWithADiscardingBlock)
{
    CAppendCursor cursor(kVertexBytes);
    ASSERT_TRUE(cursor.place(100, 4));
    // Resets with a block still open: that block is forgotten too.
    cursor.reset();
    EXPECT_EQ(cursor.openFirst(), CAppendCursor::kFreshBuffer);
    const auto block = cursor.place(1, 4);
    ASSERT_TRUE(block);
    EXPECT_TRUE(block->discard);
    EXPECT_EQ(block->offset, 0u);
}

} // namespace
} // namespace Tk3D
