// The format, filter and size an image is loaded with under the texture settings.
#include <gtest/gtest.h>

#include "engine/texture/ImageLoadPlan.h"
#include "tests/support/CaseName.h"

using namespace Tk3D;

namespace {

// Checks with plain values, and without a device, how texture settings turn into load parameters.
// The first table maps a compression setting and a file format to the format and filter that
// chooseTextureFormat returns. The second part covers shrinkExtent and the clamping of its shift
// in clampResDegradation.
struct FormatCase {
    int32_t compression;
    uint32_t fileFormat;
    TextureFormatChoice expected;
};

constexpr uint32_t kDithered = ImageFilter::Triangle | ImageFilter::Dither;

} // namespace

class TextureFormatChoiceTable : public testing::TestWithParam<FormatCase> {};

TEST_P(TextureFormatChoiceTable, FollowsTheCompressionSetting)
{
    const FormatCase& c = GetParam();
    EXPECT_EQ(chooseTextureFormat(c.compression, c.fileFormat), c.expected)
        << "compression " << c.compression << ", file format " << c.fileFormat;
}

using namespace TextureFormat;
// Settings 1 and 2 replace R8G8B8 and A8R8G8B8, with an alpha format for the latter, and keep the
// other formats listed. Setting 2 also drops the dithering. The values 3 and -1 give the same
// result as 0.
INSTANTIATE_TEST_SUITE_P(
    CompressionByFormat, TextureFormatChoiceTable,
    testing::Values(FormatCase{0, R8G8B8, {R8G8B8, kDithered}}, FormatCase{0, A8R8G8B8, {A8R8G8B8, kDithered}},
                    FormatCase{0, X8R8G8B8, {X8R8G8B8, kDithered}}, FormatCase{1, R8G8B8, {DXT1, kDithered}},
                    FormatCase{1, A8R8G8B8, {DXT5, kDithered}}, FormatCase{1, X8R8G8B8, {X8R8G8B8, kDithered}},
                    FormatCase{2, R8G8B8, {R5G6B5, ImageFilter::Triangle}},
                    FormatCase{2, A8R8G8B8, {A4R4G4B4, ImageFilter::Triangle}},
                    FormatCase{2, X8R8G8B8, {X8R8G8B8, ImageFilter::Triangle}},
                    FormatCase{3, R8G8B8, {R8G8B8, kDithered}}, FormatCase{-1, A8R8G8B8, {A8R8G8B8, kDithered}},
                    FormatCase{1, DXT1, {DXT1, kDithered}}, FormatCase{2, R5G6B5, {R5G6B5, ImageFilter::Triangle}}),
    Testing::CaseName());

TEST(ImageShrink, ShiftsEachExtentAndKeepsAtLeastOne)
{
    struct Case {
        uint32_t extent;
        int32_t degradation;
        uint32_t expected;
    };
    // The result is the extent shifted right, but at least 1: 256 >> 2 = 64, while 2 >> 2 = 0 is
    // raised to 1. The top-bit value shifted by 31 gives exactly 1 without that floor.
    const Case cases[] = {
        {256, 2, 64},
        {64, 2, 16},
        {2, 2, 1},
        {1, 0, 1},
        {512, 0, 512},
        {3, 1, 1},
        {0x80000000u, 31, 1},
        // Settings outside 0..31 are clamped rather than shifting by an undefined amount.
        {256, -3, 256},
        {0x80000000u, 32, 1},
        {0xFFFFFFFFu, 1000, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shrinkExtent(c.extent, c.degradation), c.expected) << c.extent << " >> " << c.degradation;
    // Checks the clamp on its own: in shrinkExtent the floor of 1 could hide a wrong upper bound.
    EXPECT_EQ(clampResDegradation(-1), 0u);
    EXPECT_EQ(clampResDegradation(31), 31u);
    EXPECT_EQ(clampResDegradation(32), 31u);
}
