/*
 * Checks decodeLayerChannels on small layers built in memory: raw and run-length rows, missing and
 * unknown channels, opacity, multiply and broken data. A test describes the layer with layerOf and
 * channel, joins the channel bytes in the same order, decodes them into a Picture and compares
 * packed ARGB pixels. The order of the descriptions must match that of the bytes, because a
 * channel is located by the lengths of those before it.
 */
#include "engine/psd/LayerChannels.h"

#include <gtest/gtest.h>

#include "engine/psd/tests/PSDTestData.h"

namespace Tk3D {
namespace {

using namespace Testing;

// A layer at the document's origin with the given channels.
CPSDLayerDescription layerOf(int32_t width, int32_t height, std::initializer_list<CPSDChannel> channels)
{
    CPSDLayerDescription layer;
    layer.name = "Button";
    layer.right = width;
    layer.bottom = height;
    // channelCount serves as the write position, so the channels keep the order of the list.
    for (const CPSDChannel& c : channels)
        layer.channels[layer.channelCount++] = c;
    return layer;
}

CPSDChannel channel(int16_t id, const std::vector<uint8_t>& data)
{
    // The length covers all bytes of the channel, including the compression code at its start.
    return {id, uint32_t(data.size())};
}

// A picture of exactly the target's size (ASan sees every byte written past it).
struct Picture {
    // bytes is declared before target and so is built first, which the pointer in target needs.
    // The 0xCD filling shows up in a comparison if the decoder leaves a pixel unwritten. A copied
    // Picture would still point at the bytes of the first one.
    Picture(uint32_t w, uint32_t h) : bytes(size_t(w) * h * 4, 0xCD), target{bytes.data(), size_t(w) * 4, w, h} {}
    uint32_t argb(uint32_t x, uint32_t y) const
    {
        // Pixels lie in memory as blue, green, red, alpha.
        const uint8_t* p = target.pixel(x, y);
        return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    std::vector<uint8_t> bytes;
    CPixelTarget target;
};

TEST(LayerChannels, RawAndRunLengthChannelsInOneLayer)
{
    // A control byte n from 0 up copies the next n + 1 bytes; a negative one repeats the next byte
    // 1 - n times. So 0x01 copies 10 and 11, 0xFF (-1) gives 12 twice and 0xFD (-3) gives 13 four
    // times. There is no blue channel, so blue must come out as 0, and the transparent second row
    // must keep its colour.
    const auto alpha = rawChannel({255, 255, 255, 255, 0, 0, 0, 0});
    const auto red = rawChannel({1, 2, 3, 4, 5, 6, 7, 8});
    // Green: row 0 a literal run of two then a repeat of two; row 1 a repeat of four.
    const auto green = runLengthChannel({{0x01, 10, 11, 0xFF, 12}, {0xFD, 13}});
    const CPSDLayerDescription layer = layerOf(4, 2, {channel(-1, alpha), channel(0, red), channel(1, green)});
    Picture p(4, 2);
    decodeLayerChannels(concat({alpha, red, green}), layer, p.target, "a.psd");
    EXPECT_EQ(p.argb(0, 0), 0xFF010A00u);
    EXPECT_EQ(p.argb(1, 0), 0xFF020B00u);
    EXPECT_EQ(p.argb(2, 0), 0xFF030C00u);
    EXPECT_EQ(p.argb(3, 0), 0xFF040C00u);
    EXPECT_EQ(p.argb(0, 1), 0x00050D00u);
    EXPECT_EQ(p.argb(3, 1), 0x00080D00u);
}

TEST(LayerChannels, TheTableAloneLocatesEachRow)
{
    // Each row is followed by bytes that only the table accounts for; a control byte of -128
    // produces nothing.
    const auto blue = runLengthChannel({{0x80, 0xFD, 9}, {0x80, 0x80, 0x03, 1, 2, 3, 4}}, 3);
    const CPSDLayerDescription layer = layerOf(4, 2, {channel(2, blue)});
    Picture p(4, 2);
    decodeLayerChannels(blue, layer, p.target, "a.psd");
    // Row 1 skips two no-ops, then 0x03 copies 1, 2, 3, 4, hence x + 1. Without a transparency
    // channel the pixels are opaque.
    for (uint32_t x = 0; x < 4; ++x) {
        EXPECT_EQ(p.argb(x, 0), 0xFF000009u) << x;
        EXPECT_EQ(p.argb(x, 1), 0xFF000000u + x + 1) << x;
    }
}

// A run-length channel of rows located by `lengths` in the table, then `rows` (any bytes).
std::vector<uint8_t> tabledChannel(const std::vector<uint16_t>& lengths, const std::vector<uint8_t>& rows)
{
    // The lengths are written as given and need not fit the rows, which lets tests build
    // overlapping or broken tables.
    CBigEndianByteWriter out;
    out.u16(1);
    for (const uint16_t length : lengths)
        out.u16(length);
    out.append(rows);
    return out.take();
}

TEST(LayerChannels, RowsMayStartInsideAStretchOfNoOps)
{
    // 40 control bytes -128, then a repeat of four 7s; the second row starts 25 bytes in.
    std::vector<uint8_t> rows(40, 0x80);
    rows.insert(rows.end(), {0xFD, 7});
    // The table fixes where rows start, not where they must stop. Row 0 starts at 0 and reads on
    // past its 25 bytes to the repeat at 40; row 1 starts at 25 and reaches the same repeat after
    // 15 no-ops.
    const auto red = tabledChannel({25, 0}, rows);
    const CPSDLayerDescription layer = layerOf(4, 2, {channel(0, red)});
    Picture p(4, 2);
    decodeLayerChannels(red, layer, p.target, "a.psd");
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(p.argb(x, y), 0xFF070000u) << x << " " << y;
}

TEST(LayerChannels, RowsSharingTheirBytesCostTheirPixels)
{
    // Every row of the table starts on the same two million no-ops: read byte by byte for each
    // row, they would take hours.
    constexpr uint32_t kRows = 20000;
    // Read byte by byte, this would be 20000 * 2000000 = 40 billion steps. Lengths of 0 put each
    // row at offset 0.
    std::vector<uint8_t> rows(2000000, 0x80);
    rows.insert(rows.end(), {0xFD, 7});
    const auto red = tabledChannel(std::vector<uint16_t>(kRows, 0), rows);
    const CPSDLayerDescription layer = layerOf(4, int32_t(kRows), {channel(0, red)});
    Picture p(4, kRows);
    decodeLayerChannels(red, layer, p.target, "a.psd");
    EXPECT_EQ(p.argb(0, 0), 0xFF070000u);
    EXPECT_EQ(p.argb(3, kRows - 1), 0xFF070000u);
}

TEST(LayerChannels, RunsStopAtTheLayersWidth)
{
    // A literal run of six and a repeat of nine in rows of three pixels.
    const auto red = runLengthChannel({{0x05, 1, 2, 3, 4, 5, 6}, {0xF8, 7}});
    const CPSDLayerDescription layer = layerOf(3, 2, {channel(0, red)});
    Picture p(3, 2);
    decodeLayerChannels(red, layer, p.target, "a.psd");
    // The last pixel of each row shows that the surplus was dropped: 4, 5 and 6 must not run on
    // into row 1.
    EXPECT_EQ(p.argb(2, 0), 0xFF030000u);
    EXPECT_EQ(p.argb(2, 1), 0xFF070000u);
}

TEST(LayerChannels, OpacityScalesTheTransparency)
{
    // The product is divided by 255 and truncated: 128 * 3 / 255 = 1.5 is stored as 1.
    const struct {
        uint8_t opacity, value, stored;
    } cases[] = {{128, 255, 128}, {255, 200, 200}, {0, 255, 0}, {128, 3, 1}};
    for (const auto& c : cases) {
        const auto alpha = rawChannel({c.value});
        CPSDLayerDescription layer = layerOf(1, 1, {channel(-1, alpha)});
        layer.opacity = c.opacity;
        Picture p(1, 1);
        decodeLayerChannels(alpha, layer, p.target, "a.psd");
        EXPECT_EQ(p.argb(0, 0) >> 24, c.stored) << int(c.opacity) << " " << int(c.value);
    }
}

TEST(LayerChannels, MultiplyLayersFadeTowardsWhiteWhereTransparent)
{
    const auto alpha = rawChannel({0, 255, 128});
    const auto red = rawChannel({40, 40, 40});
    const auto green = rawChannel({0, 0, 100});
    const auto blue = rawChannel({0, 0, 0});
    CPSDLayerDescription layer = layerOf(3, 1,
                                         {channel(-1, alpha), channel(0, red), channel(1, green), channel(2, blue)});
    layer.multiply = true;
    Picture p(3, 1);
    decodeLayerChannels(concat({alpha, red, green, blue}), layer, p.target, "a.psd");
    EXPECT_EQ(p.argb(0, 0), 0x00FFFFFFu); // white whatever the colour
    EXPECT_EQ(p.argb(1, 0), 0xFF280000u); // the colour where opaque
    // Each colour is 255 - (255 - c) * alpha / 255 in integers. Red 40 at alpha 128 gives 215 *
    // 128 / 255 = 107, so 148.
    EXPECT_EQ(p.argb(2, 0),
              0x80000000u | (255 - 215 * 128 / 255) << 16 | (255 - 155 * 128 / 255) << 8 | (255 - 255 * 128 / 255));
}

TEST(LayerChannels, ChannelsOfOtherIdsArePassedOver)
{
    // The unused channels stand before and after red, so red comes out right only if their bytes
    // are skipped by length.
    const auto mask = rawChannel({99, 99});
    const auto red = rawChannel({7, 8});
    const auto other = rawChannel({42, 42});
    const CPSDLayerDescription layer =
        layerOf(2, 1, {channel(-2, mask), channel(3, other), channel(0, red), channel(7, other)});
    Picture p(2, 1);
    decodeLayerChannels(concat({mask, other, red, other}), layer, p.target, "a.psd");
    EXPECT_EQ(p.argb(0, 0), 0xFF070000u);
    EXPECT_EQ(p.argb(1, 0), 0xFF080000u);
}

TEST(LayerChannels, PicturesSmallerThanTheLayerGetTheirPart)
{
    // Column 2 and row 1 fall outside the 2 x 1 picture, yet green must still be found behind all
    // six red values.
    const auto red = rawChannel({1, 2, 3, 4, 5, 6});
    const auto green = runLengthChannel({{0xFD, 9}, {0xFD, 8}});
    const CPSDLayerDescription layer = layerOf(3, 2, {channel(0, red), channel(1, green)});
    Picture p(2, 1);
    decodeLayerChannels(concat({red, green}), layer, p.target, "a.psd");
    EXPECT_EQ(p.argb(0, 0), 0xFF010900u);
    EXPECT_EQ(p.argb(1, 0), 0xFF020900u);
}

TEST(LayerChannels, UnknownCompressionNamesTheFileAndCode)
{
    // The first two bytes are the compression code, big-endian 2.
    const std::vector<uint8_t> zip = {0, 2, 1, 2, 3, 4};
    const CPSDLayerDescription layer = layerOf(2, 2, {channel(0, zip)});
    Picture p(2, 2);
    try {
        decodeLayerChannels(zip, layer, p.target, "menu.psd");
        FAIL() << "no error";
    } catch (const CPSDFormatError& e) {
        EXPECT_STREQ(e.what(), "File menu.psd: invalid layer compression 2 (not 0/1)");
    }
}

struct ShortCase {
    const char* what;
    std::vector<uint8_t> data;
    uint32_t length; // the channel table's length (the data may be shorter)
};

TEST(LayerChannels, ShortChannelsAreFormatErrorsNamingTheLayer)
{
    const auto table = tabledChannel;
    // The layer is 3 x 2, so a raw channel needs 2 + 6 = 8 bytes and the first case has 7. The row
    // table needs two bytes for each of two rows and gets three in all. In the run-length cases a
    // row runs out of bytes before its third pixel, except for the length of 200, which puts the
    // start of row 1 past the channel.
    const ShortCase cases[] = {
        {"raw rows", rawChannel({1, 2, 3, 4, 5}), 7},
        {"no compression code", {0}, 1},
        {"row table", {0, 1, 0, 2, 0}, 5},
        {"run-length row", table({2, 2}, {0x01, 1, 0x7F}), 0},
        {"repeat without its value", table({2, 1}, {0xFF, 1, 0xFE}), 0},
        {"row past the channel", table({200, 2}, {0xFF, 1, 0xFF, 2}), 0},
        {"channel past the data", rawChannel({1, 2, 3, 4, 5, 6}), 20},
        {"only -128", table({2, 2}, {0x80, 0x80, 0x80, 0x80}), 0},
        {"a long stretch of -128 to the end", table({0, 0}, std::vector<uint8_t>(40, 0x80)), 0},
    };
    for (const ShortCase& c : cases) {
        // A length of 0 stands for the size of the data. The only channel has id -1, so the
        // "channel 0" expected below is its position in the list, not its id.
        const CPSDLayerDescription layer = layerOf(3, 2, {{-1, c.length ? c.length : uint32_t(c.data.size())}});
        Picture p(3, 2);
        try {
            decodeLayerChannels(c.data, layer, p.target, "menu.psd");
            // ADD_FAILURE records the failure and goes on, so the remaining cases still run; FAIL
            // would leave the test.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const CPSDFormatError& e) {
            EXPECT_NE(std::string(e.what()).find("File menu.psd, layer Button: channel 0"), std::string::npos)
                << c.what << ": " << e.what();
        }
    }
}

TEST(LayerChannels, ChannelDataSizeIsTheTotalOfTheListedChannels)
{
    // The total is above INT32_MAX, so a signed 32-bit sum would not hold it.
    CPSDLayerDescription layer = layerOf(1, 1, {{-1, 10}, {0, 20}, {1, 4000000000u}});
    EXPECT_EQ(layer.channelDataSize(), 4000000030u);
    // The other entries are still in the array, but those from channelCount on must not be added.
    layer.channelCount = 1;
    EXPECT_EQ(layer.channelDataSize(), 10u);
}

} // namespace
} // namespace Tk3D
