/*
 * Checks how a picture larger than a texture is cut into overlapping tiles, and which texel format
 * a picture gets. DeviceModel stands in for the graphics device: its rounding gives the texture
 * size for the whole picture and also serves as the callback the planner uses for tile sizes. The
 * expected numbers rest on its limit of 512, where neighbouring tiles start 510 apart and share
 * two texels. Some tests pass the planner their own answer and callback instead.
 */
#include "engine/sheets/PictureTiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>

#include "tests/support/CaseName.h"

namespace Tk3D {
namespace {

// A device model: textures up to `limit` texels per side, rounded up to powers of two when it
// asks for them (as D3DX rounds).
struct DeviceModel {
    uint32_t limit = 512;
    CTextureRules rules;

    // The order counts: the clamp comes after the power of two, and the square step then picks the
    // larger of two sides already within the limit. With squareOnly, 1000 x 300 becomes 512 x 300
    // and then 512 x 512.
    void round(uint32_t& w, uint32_t& h) const
    {
        if (rules.pow2 && !rules.nonPow2Conditional) {
            w = std::bit_ceil(std::max(w, 1u));
            h = std::bit_ceil(std::max(h, 1u));
        }
        w = std::min(w, limit);
        h = std::min(h, limit);
        if (rules.squareOnly)
            w = h = std::max(w, h);
    }
    CTextureAnswer whole(uint32_t w, uint32_t h, TexelFormat f) const
    {
        round(w, h);
        return {w, h, f};
    }
    std::vector<CPictureTilePlan> plan(const CPictureGeometry& picture, TexelFormat format) const
    {
        // A negative size wraps in the cast: -3 becomes 4294967293 and is clamped to 512. This
        // answer then looks usable, so the planner has to refuse such a picture by its own signed
        // sizes.
        const CTextureAnswer best = whole(uint32_t(picture.width), uint32_t(picture.height), format);
        return planPictureTiles(picture, best, rules, [this](uint32_t& w, uint32_t& h) { round(w, h); });
    }
};

CPictureGeometry pictureOf(int32_t width, int32_t height)
{
    return {width, height, 0, 0, float(width), float(height)};
}

// The cases are at most 300 high and so fit one row, which makes `tiles` the number of columns.
// The three vectors need equal lengths, because the test indexes them all by the length of
// `starts`.
struct TileCase {
    const char* name;
    int32_t width, height;
    CTextureRules rules;
    // Expected: columns x rows, then the first row's tile starts and texture widths.
    size_t tiles;
    std::vector<uint32_t> starts;
    std::vector<uint32_t> textureWidths;
    std::vector<uint32_t> coveredWidths;
};

class PictureTileLayout : public testing::TestWithParam<TileCase> {};

TEST_P(PictureTileLayout, SplitsThePictureWithTwoPixelsOverlap)
{
    const TileCase& c = GetParam();
    DeviceModel device;
    device.rules = c.rules;
    const auto tiles = device.plan(pictureOf(c.width, c.height), TexelFormat::A8R8G8B8);
    ASSERT_EQ(tiles.size(), c.tiles);
    for (size_t i = 0; i < c.starts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tiles[i].x, c.starts[i]);
        EXPECT_EQ(tiles[i].y, 0u);
        EXPECT_EQ(tiles[i].textureWidth, c.textureWidths[i]);
        EXPECT_EQ(tiles[i].coveredWidth, c.coveredWidths[i]);
    }
}

const CTextureRules kAnySize{};
const CTextureRules kPow2{true, false, false};
const CTextureRules kPow2Conditional{true, true, false};
const CTextureRules kSquare{false, false, true};

// At 513 the second tile holds 513 - 510 = 3 texels, two shared and one new; at 1100 the third
// starts at 1020 and holds 80. Plain power-of-two rules enlarge the last texture to 512 while its
// covered width stays 490.
INSTANTIATE_TEST_SUITE_P(
    Cases, PictureTileLayout,
    testing::Values(
        // 1000 x 300 on a 512 x 512 device: two tiles at 0 and 510.
        TileCase{"wide, any size", 1000, 300, kAnySize, 2, {0, 510}, {512, 490}, {512, 490}},
        TileCase{"wide, powers of two", 1000, 300, kPow2, 2, {0, 510}, {512, 512}, {512, 490}},
        TileCase{"wide, conditional powers of two", 1000, 300, kPow2Conditional, 2, {0, 510}, {512, 490}, {512, 490}},
        TileCase{"two by two", 2, 2, kAnySize, 1, {0}, {2}, {2}}, TileCase{"one pixel", 1, 1, kPow2, 1, {0}, {1}, {1}},
        TileCase{"exactly the limit", 512, 100, kAnySize, 1, {0}, {512}, {512}},
        TileCase{"one over the limit", 513, 100, kAnySize, 2, {0, 510}, {512, 3}, {512, 3}},
        TileCase{"three columns", 1100, 10, kAnySize, 3, {0, 510, 1020}, {512, 512, 80}, {512, 512, 80}},
        TileCase{"square only", 1000, 300, kSquare, 2, {0, 510}, {512, 490}, {512, 490}}),
    Testing::CaseName());

TEST(PictureTiles, SquareOnlyDevicesGetSquareTextures)
{
    DeviceModel device;
    device.rules = kSquare;
    const auto tiles = device.plan(pictureOf(1000, 300), TexelFormat::A8R8G8B8);
    ASSERT_EQ(tiles.size(), 2u);
    // The second tile covers 490 x 300, so the square side is 490 and 190 texture rows lie beyond
    // the covered height.
    EXPECT_EQ(tiles[1].textureWidth, tiles[1].textureHeight);
    EXPECT_EQ(tiles[1].textureHeight, 490u);
    EXPECT_EQ(tiles[1].coveredHeight, 300u);
}

TEST(PictureTiles, TilesComeRowByRow)
{
    DeviceModel device;
    const auto tiles = device.plan(pictureOf(600, 700), TexelFormat::A8R8G8B8);
    ASSERT_EQ(tiles.size(), 4u);
    // x runs fastest. The second row is 700 - 510 = 190 high, which the last tile confirms.
    const std::pair<uint32_t, uint32_t> starts[] = {{0, 0}, {510, 0}, {0, 510}, {510, 510}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(tiles[i].x, starts[i].first) << i;
        EXPECT_EQ(tiles[i].y, starts[i].second) << i;
    }
    EXPECT_EQ(tiles[3].textureHeight, 190u);
}

TEST(PictureTiles, SeamVerticesMeetAndStartOneTexelInside)
{
    DeviceModel device;
    const auto tiles = device.plan(pictureOf(1000, 300), TexelFormat::A8R8G8B8);
    ASSERT_EQ(tiles.size(), 2u);
    // The seam lies at picture x = 510, or 509.5 after the shift. Both tiles sample picture column
    // 511 there: texel 511 of the first, and one texel past the start at 510 in the second. Equal
    // samples let the picture run on across the seam.
    const CTileVertex* a = tiles[0].vertices;
    const CTileVertex* b = tiles[1].vertices;
    // A triangle fan: top-left, top-right, bottom-right, bottom-left, shifted by half a pixel.
    EXPECT_FLOAT_EQ(a[0].x, -0.5f);
    EXPECT_FLOAT_EQ(a[0].y, -0.5f);
    EXPECT_FLOAT_EQ(a[1].x, 509.5f);
    EXPECT_FLOAT_EQ(a[2].y, 299.5f);
    EXPECT_FLOAT_EQ(b[0].x, 509.5f);
    EXPECT_FLOAT_EQ(b[1].x, 999.5f);
    // First column from u = 0 to one texel inside; the last column from one texel in to the end.
    EXPECT_FLOAT_EQ(a[0].u, 0.0f);
    EXPECT_FLOAT_EQ(a[1].u, 511.0f / 512.0f);
    EXPECT_FLOAT_EQ(b[0].u, 1.0f / 490.0f);
    EXPECT_FLOAT_EQ(b[1].u, 1.0f);
    EXPECT_FLOAT_EQ(a[2].v, 1.0f);
    EXPECT_FLOAT_EQ(b[3].v, 1.0f);
    for (const CTileVertex& v : tiles[1].vertices)
        EXPECT_EQ(v.z, 0.0f);
}

TEST(PictureTiles, VerticesFollowThePictureRectangle)
{
    DeviceModel device;
    // A 100 x 50 picture stretched over (-10, 20)-(190, 120).
    const auto tiles = device.plan({100, 50, -10, 20, 190, 120}, TexelFormat::A8R8G8B8);
    ASSERT_EQ(tiles.size(), 1u);
    // The half pixel comes off after the stretch by two: -10 - 0.5 = -10.5, where shifting first
    // would give -11.
    EXPECT_FLOAT_EQ(tiles[0].vertices[0].x, -10.5f);
    EXPECT_FLOAT_EQ(tiles[0].vertices[0].y, 19.5f);
    EXPECT_FLOAT_EQ(tiles[0].vertices[2].x, 189.5f);
    EXPECT_FLOAT_EQ(tiles[0].vertices[2].y, 119.5f);
}

TEST(PictureTiles, CompressedFormatsKeepPowerOfTwoSizesOnConditionalDevices)
{
    DeviceModel device;
    device.rules = kPow2Conditional;
    // This callback rounds up whatever the rules say, which DeviceModel would not do on a
    // conditional device. The plain picture keeps 300 all the same, while the compressed one takes
    // bit_ceil(300) = 512.
    const auto plain = planPictureTiles(pictureOf(300, 100), {512, 128, TexelFormat::A8R8G8B8}, device.rules,
                                        [](uint32_t& w, uint32_t& h) {
                                            w = std::bit_ceil(w);
                                            h = std::bit_ceil(h);
                                        });
    const auto compressed = planPictureTiles(pictureOf(300, 100), {512, 128, TexelFormat::Dxt5}, device.rules,
                                             [](uint32_t& w, uint32_t& h) {
                                                 w = std::bit_ceil(w);
                                                 h = std::bit_ceil(h);
                                             });
    ASSERT_EQ(plain.size(), 1u);
    ASSERT_EQ(compressed.size(), 1u);
    EXPECT_EQ(plain[0].textureWidth, 300u);
    EXPECT_EQ(compressed[0].textureWidth, 512u);
    EXPECT_EQ(compressed[0].coveredWidth, 300u);
}

TEST(PictureTiles, PicturesThatCannotBeTiledGetNoTiles)
{
    DeviceModel device;
    EXPECT_TRUE(device.plan(pictureOf(0, 10), TexelFormat::A8R8G8B8).empty());
    EXPECT_TRUE(device.plan(pictureOf(10, -3), TexelFormat::A8R8G8B8).empty());
    const auto none = [](uint32_t&, uint32_t&) {};
    // Less the overlap of two, a 2-texel tile would advance by 0 and never cross the picture. A
    // 3-texel tile advances by 1, so the huge picture below would need about 2000000000 tiles per
    // side.
    EXPECT_TRUE(planPictureTiles(pictureOf(10, 10), {2, 2, TexelFormat::A8R8G8B8}, {}, none).empty());
    // Too many tiles for a 32-bit vertex buffer.
    EXPECT_TRUE(planPictureTiles(pictureOf(2000000000, 2000000000), {3, 3, TexelFormat::A8R8G8B8}, {}, none).empty());
}

struct FormatCase {
    TexelFormat requested;
    TexelFormat offered; // what the device answers for A8R8G8B8 and X8R8G8B8 requests
    TexelFormat chosen;
    int asks;
};

// A one-bit-alpha answer to an alpha request leads to a second question, for A4R4G4B4, hence two
// asks in the first case. The same answer to X8R8G8B8 stands, since no alpha was requested.
TEST(PictureTexture, AlphaPicturesPreferFourBitsOfAlphaToOne)
{
    const FormatCase cases[] = {
        {TexelFormat::A8R8G8B8, TexelFormat::A1R5G5B5, TexelFormat::A4R4G4B4, 2},
        {TexelFormat::A8R8G8B8, TexelFormat::A8R8G8B8, TexelFormat::A8R8G8B8, 1},
        {TexelFormat::X8R8G8B8, TexelFormat::A1R5G5B5, TexelFormat::A1R5G5B5, 1},
        {TexelFormat::A8R8G8B8, TexelFormat::Dxt5, TexelFormat::Dxt5, 1},
    };
    for (const FormatCase& c : cases) {
        int asks = 0;
        const CTextureAnswer answer =
            choosePictureTexture(1000, 300, c.requested, [&](uint32_t w, uint32_t h, TexelFormat f) {
                ++asks;
                // A repeated question must carry the picture's size again, not the 512 x 512 of
                // the first answer.
                EXPECT_EQ(w, 1000u);
                EXPECT_EQ(h, 300u);
                return CTextureAnswer{512, 512, f == TexelFormat::A4R4G4B4 ? f : c.offered};
            });
        EXPECT_EQ(answer.format, c.chosen) << uint32_t(c.requested) << " " << uint32_t(c.offered);
        EXPECT_EQ(asks, c.asks);
        EXPECT_EQ(answer.width, 512u);
    }
}

} // namespace
} // namespace Tk3D
