#include <gtest/gtest.h>

#include <numeric>

#include "engine/video/VideoFrameCopy.h"

namespace Tk3D {
namespace {

// A frame whose every byte tells its row as stored: byte = stored row x 16 + column.
std::vector<uint8_t> storedRows(const VideoFrameLayout& layout)
{
    std::vector<uint8_t> bytes(layout.frameBytes());
    for (size_t row = 0; row < layout.height; ++row)
        for (size_t col = 0; col < layout.stride; ++col)
            bytes[row * layout.stride + col] = static_cast<uint8_t>(row * 16 + col);
    return bytes;
}

TEST(VideoFrameCopy, BottomUpFrameIsTurnedOver)
{
    const VideoFrameLayout layout = *videoFrameLayout(VideoSubtype::Rgb24, 3, 4); // stride 12
    const std::vector<uint8_t> sample = storedRows(layout);
    std::vector<uint8_t> scratch;
    const uint8_t* top = topDownVideoFrame(layout, sample, scratch);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top, scratch.data());
    ASSERT_EQ(scratch.size(), sample.size());
    for (size_t row = 0; row < 4; ++row) // the top row is stored last
        EXPECT_EQ(top[row * 12], static_cast<uint8_t>((3 - row) * 16)) << row;
    EXPECT_EQ(top[4 * 12 - 1], 11); // the padding comes along
}

TEST(VideoFrameCopy, TopDownFrameIsUsedWhereItLies)
{
    const VideoFrameLayout layout = *videoFrameLayout(VideoSubtype::Rgb32, 2, -3);
    const std::vector<uint8_t> sample = storedRows(layout);
    std::vector<uint8_t> scratch;
    EXPECT_EQ(topDownVideoFrame(layout, sample, scratch), sample.data());
    EXPECT_TRUE(scratch.empty());
}

TEST(VideoFrameCopy, ShortSampleIsDropped)
{
    for (const int32_t height : {4, -4}) {
        const VideoFrameLayout layout = *videoFrameLayout(VideoSubtype::Rgb565, 3, height); // 4 rows of 8
        std::vector<uint8_t> sample = storedRows(layout);
        std::vector<uint8_t> scratch;
        // A sample one byte short, a row short, and empty: nothing is read past its end (ASan).
        for (const size_t size : {sample.size() - 1, sample.size() - 8, size_t{0}}) {
            std::vector<uint8_t> shorter(sample.begin(), sample.begin() + static_cast<ptrdiff_t>(size));
            EXPECT_EQ(topDownVideoFrame(layout, shorter, scratch), nullptr) << height << ", " << size;
        }
        // A longer sample is fine: the frame is its start.
        sample.resize(sample.size() + 5);
        EXPECT_NE(topDownVideoFrame(layout, sample, scratch), nullptr) << height;
    }
}

TEST(VideoFrameCopy, ScratchKeepsItsSize)
{
    const VideoFrameLayout layout = *videoFrameLayout(VideoSubtype::Rgb24, 8, 8);
    const std::vector<uint8_t> sample = storedRows(layout);
    std::vector<uint8_t> scratch(layout.frameBytes());
    const uint8_t* before = scratch.data();
    EXPECT_EQ(topDownVideoFrame(layout, sample, scratch), before);
    EXPECT_EQ(scratch.data(), before);
}

} // namespace
} // namespace Tk3D
