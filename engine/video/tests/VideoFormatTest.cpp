/*
 * Checks the format rules that need neither a device nor a filter graph: which RGB subtype suits a
 * back buffer, how a subtype and its dimensions become a frame layout, and whether an offered type
 * is taken. The preferred subtype from the first rule is an input of the last one. Layouts and
 * offers are tables run through loops that name the failing case, and kMaxVideoSide is tried both
 * at the limit and just past it.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/video/VideoFormat.h"

namespace Tk3D {
namespace {

TEST(VideoFormat, PreferredSubtypeFollowsTheBackBuffer)
{
    EXPECT_EQ(preferredVideoSubtype(VideoPixelFormat::R5G6B5), VideoSubtype::Rgb565);
    EXPECT_EQ(preferredVideoSubtype(VideoPixelFormat::X1R5G5B5), VideoSubtype::Rgb555);
    EXPECT_EQ(preferredVideoSubtype(VideoPixelFormat::X8R8G8B8), VideoSubtype::Rgb32);
    EXPECT_EQ(preferredVideoSubtype(VideoPixelFormat::R8G8B8), VideoSubtype::Rgb24);
    // A back buffer format with no VideoPixelFormat of its own arrives as nullopt and falls back
    // to RGB24, the subtype that is accepted on any back buffer.
    EXPECT_EQ(preferredVideoSubtype(std::nullopt), VideoSubtype::Rgb24); // A8R8G8B8, A2R10G10B10, ...
}

// A subtype with signed dimensions, and the layout expected from them; the sign of the height
// survives only as `topDown`.
struct LayoutCase {
    VideoSubtype subtype;
    int32_t width, height;
    VideoPixelFormat format;
    // Width x bytes per pixel, rounded up to a multiple of 4: three RGB565 pixels take 6 bytes and
    // give 8, five RGB24 pixels take 15 and give 16.
    uint32_t stride;
    bool topDown;
};

// Rows are padded to a multiple of 4 bytes in all four formats.
const LayoutCase kLayouts[] = {
    {VideoSubtype::Rgb565, 3, 2, VideoPixelFormat::R5G6B5, 8, false},
    {VideoSubtype::Rgb565, 4, 2, VideoPixelFormat::R5G6B5, 8, false},
    {VideoSubtype::Rgb555, 3, 2, VideoPixelFormat::X1R5G5B5, 8, false},
    {VideoSubtype::Rgb555, 1, 1, VideoPixelFormat::X1R5G5B5, 4, false},
    {VideoSubtype::Rgb32, 3, 2, VideoPixelFormat::X8R8G8B8, 12, false},
    {VideoSubtype::Rgb24, 3, 2, VideoPixelFormat::R8G8B8, 12, false},
    {VideoSubtype::Rgb24, 5, 2, VideoPixelFormat::R8G8B8, 16, false},
    {VideoSubtype::Rgb24, 4, 2, VideoPixelFormat::R8G8B8, 12, false},
    {VideoSubtype::Other, 3, 2, VideoPixelFormat::R8G8B8, 12, false}, // read as RGB24
    {VideoSubtype::Rgb32, 640, -480, VideoPixelFormat::X8R8G8B8, 2560, true},
    {VideoSubtype::Rgb24, kMaxVideoSide, kMaxVideoSide, VideoPixelFormat::R8G8B8, 3 * kMaxVideoSide, false},
};

TEST(VideoFormat, LayoutBySubtypeWithPaddedRows)
{
    for (const LayoutCase& c : kLayouts) {
        SCOPED_TRACE(testing::Message() << "subtype " << static_cast<int>(c.subtype) << ", " << c.width << " x "
                                        << c.height);
        const std::optional<VideoFrameLayout> layout = videoFrameLayout(c.subtype, c.width, c.height);
        // Stops the test when there is no layout, since the lines below dereference it.
        ASSERT_TRUE(layout);
        EXPECT_EQ(layout->format, c.format);
        EXPECT_EQ(layout->width, static_cast<uint32_t>(c.width));
        // The layout stores a plain row count: -480 becomes 480.
        EXPECT_EQ(layout->height, static_cast<uint32_t>(std::abs(c.height)));
        EXPECT_EQ(layout->stride, c.stride);
        EXPECT_EQ(layout->topDown, c.topDown);
        // Widened before the multiplication, so the expected size is not computed in 32 bits for
        // the largest frame.
        EXPECT_EQ(layout->frameBytes(), static_cast<size_t>(c.stride) * layout->height);
    }
}

TEST(VideoFormat, UnusableDimensionsHaveNoLayout)
{
    // The limit holds for heights of either sign. INT32_MIN has no positive counterpart in 32
    // bits, so it has to be refused without relying on its negation.
    const std::pair<int32_t, int32_t> bad[] = {{0, 2},
                                               {-3, 2},
                                               {3, 0},
                                               {kMaxVideoSide + 1, 2},
                                               {3, kMaxVideoSide + 1},
                                               {3, -kMaxVideoSide - 1},
                                               {INT32_MIN, 2},
                                               {3, INT32_MIN},
                                               {INT32_MAX, INT32_MAX}};
    for (const auto& [w, h] : bad)
        EXPECT_FALSE(videoFrameLayout(VideoSubtype::Rgb32, w, h)) << w << " x " << h;
}

struct OfferCase {
    const char* what;
    // In order: has a video info block, is video, subtype, width, height.
    VideoTypeOffer offer;
    VideoSubtype preferred;
    VideoTypeAnswer answer;
};

// A missing video info block decides first: the offer that is not video either still answers
// NotVideoInfo, not Refused. Among usable video offers, RGB24 is accepted whatever is preferred,
// while another RGB subtype must equal the preferred one, so RGB565 is taken when RGB565 is
// preferred and refused when RGB32 is.
const OfferCase kOffers[] = {
    {"preferred subtype", {true, true, VideoSubtype::Rgb32, 8, 8}, VideoSubtype::Rgb32, VideoTypeAnswer::Accepted},
    {"RGB24 on any back buffer",
     {true, true, VideoSubtype::Rgb24, 8, 8},
     VideoSubtype::Rgb565,
     VideoTypeAnswer::Accepted},
    {"RGB24 preferred", {true, true, VideoSubtype::Rgb24, 8, -8}, VideoSubtype::Rgb24, VideoTypeAnswer::Accepted},
    {"RGB565 on 16 bits", {true, true, VideoSubtype::Rgb565, 3, 2}, VideoSubtype::Rgb565, VideoTypeAnswer::Accepted},
    {"RGB555 on 15 bits", {true, true, VideoSubtype::Rgb555, 3, 2}, VideoSubtype::Rgb555, VideoTypeAnswer::Accepted},
    {"another RGB subtype", {true, true, VideoSubtype::Rgb565, 8, 8}, VideoSubtype::Rgb32, VideoTypeAnswer::Refused},
    {"RGB32 on 16 bits", {true, true, VideoSubtype::Rgb32, 8, 8}, VideoSubtype::Rgb565, VideoTypeAnswer::Refused},
    {"not RGB", {true, true, VideoSubtype::Other, 8, 8}, VideoSubtype::Rgb24, VideoTypeAnswer::Refused},
    {"not video", {true, false, VideoSubtype::Rgb32, 8, 8}, VideoSubtype::Rgb32, VideoTypeAnswer::Refused},
    {"no video info", {false, true, VideoSubtype::Rgb32, 8, 8}, VideoSubtype::Rgb32, VideoTypeAnswer::NotVideoInfo},
    {"no video info, not video",
     {false, false, VideoSubtype::Other, 0, 0},
     VideoSubtype::Rgb32,
     VideoTypeAnswer::NotVideoInfo},
    {"no width", {true, true, VideoSubtype::Rgb32, 0, 8}, VideoSubtype::Rgb32, VideoTypeAnswer::Refused},
    {"negative width", {true, true, VideoSubtype::Rgb32, -8, 8}, VideoSubtype::Rgb32, VideoTypeAnswer::Refused},
    {"no height", {true, true, VideoSubtype::Rgb24, 8, 0}, VideoSubtype::Rgb32, VideoTypeAnswer::Refused},
    {"too wide",
     {true, true, VideoSubtype::Rgb24, kMaxVideoSide + 1, 8},
     VideoSubtype::Rgb32,
     VideoTypeAnswer::Refused},
};

TEST(VideoFormat, CheckAnswers)
{
    // EXPECT lets the loop go on, so one wrong answer does not hide the others.
    for (const OfferCase& c : kOffers)
        EXPECT_EQ(checkVideoType(c.offer, c.preferred), c.answer) << c.what;
}

} // namespace
} // namespace Tk3D
