/*
 * Builds small image files in memory, field by field. Each builder works out its sizes first,
 * because the headers state them, and then writes pixels from a gradient, a run pattern or a
 * colour function of the caller. BMP, TGA and DDS go through the little-endian writer, PNG and
 * JPEG through the big-endian one. PNG data is stored uncompressed and JPEG blocks are all empty,
 * so neither needs a real encoder.
 */
#include "engine/texture/tests/ImageFiles.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "engine/bytes/ByteWriter.h"

namespace Tk3D::Testing::ImageFiles {

namespace {

// A pixel of a gradient that differs from row to row and column to column.
uint8_t shade(uint32_t x, uint32_t y, uint32_t channel)
{
    // The sum wraps at 256, so columns repeat after 16 pixels and rows after 64. For x 2, y 3,
    // channel 1 it is 32 + 12 + 85 = 129.
    return uint8_t(x * 16 + y * 4 + channel * 85);
}

void tgaHeader(CByteWriter& out, uint8_t type, uint16_t width, uint16_t height, uint8_t bitsPerPixel,
               uint8_t descriptor)
{
    out.u8(0).u8(0).u8(type).u16(0).u16(0).u8(0).u16(0).u16(0).u16(width).u16(height).u8(bitsPerPixel).u8(descriptor);
}

} // namespace

TexelColour solid(uint32_t argb)
{
    return [argb](uint32_t, uint32_t, uint32_t) { return argb; };
}

std::vector<uint8_t> bmp(uint32_t width, int32_t height, uint16_t bitsPerPixel)
{
    // A negative height means rows stored top first; the header keeps the sign and only the row
    // count drops it.
    const uint32_t rows = uint32_t(std::abs(height));
    // Rows are padded to four bytes: 3 pixels of 24 bits are 72 bits, giving 12 bytes for 9 of
    // data.
    const uint32_t rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
    const uint32_t colours = bitsPerPixel <= 8 ? 1u << bitsPerPixel : 0;
    const uint32_t pixelOffset = 14 + 40 + colours * 4;
    CByteWriter out;
    out.reserve(pixelOffset + rowBytes * rows);
    out.u8('B').u8('M').u32(pixelOffset + rowBytes * rows).u32(0).u32(pixelOffset);
    out.u32(40).i32(int32_t(width)).i32(height).u16(1).u16(bitsPerPixel).u32(0).u32(rowBytes * rows);
    out.u32(2835).u32(2835).u32(colours).u32(0);
    for (uint32_t i = 0; i < colours; ++i) {
        const auto grey = uint8_t(i * 255 / (colours - 1));
        out.u8(grey).u8(grey).u8(grey).u8(0);
    }
    for (uint32_t y = 0; y < rows; ++y) {
        const size_t rowStart = out.position();
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t c = 0; c < std::max<uint32_t>(bitsPerPixel / 8, 1); ++c)
                out.u8(shade(x, y, c));
        out.pad(rowStart + rowBytes - out.position());
    }
    return out.take();
}

std::vector<uint8_t> bmpRle8(uint32_t width, uint32_t height)
{
    // The runs are built apart because the file header in front of them states their size.
    CByteWriter runs;
    for (uint32_t y = 0; y < height; ++y) {
        uint32_t x = 0;
        if (width >= 3) {
            // A literal run: 0, the count, three pixels and a filler byte for 16-bit alignment.
            // Three is the smallest literal count, as 0 to 2 after a zero are escape codes.
            runs.u8(0).u8(3).u8(shade(0, y, 0)).u8(shade(1, y, 0)).u8(shade(2, y, 0)).u8(0);
            x = 3;
        }
        // A run holds at most 255 pixels: width 300 leaves 297 after the literals, written as 255
        // and 42.
        for (; x < width; x += 255)
            runs.u8(uint8_t(std::min<uint32_t>(255, width - x))).u8(uint8_t(y * 8));
        runs.u8(0).u8(y + 1 < height ? 0 : 1); // end of the row, or of the bitmap
    }
    const uint32_t pixelOffset = 14 + 40 + 256 * 4;
    CByteWriter out;
    out.u8('B').u8('M').u32(pixelOffset + uint32_t(runs.position())).u32(0).u32(pixelOffset);
    out.u32(40).i32(int32_t(width)).i32(int32_t(height)).u16(1).u16(8).u32(1).u32(uint32_t(runs.position()));
    out.u32(2835).u32(2835).u32(256).u32(0);
    for (uint32_t i = 0; i < 256; ++i)
        out.u8(uint8_t(i)).u8(uint8_t(i)).u8(uint8_t(i)).u8(0);
    out.append(runs.bytes());
    return out.take();
}

std::vector<uint8_t> tga(uint16_t width, uint16_t height, bool runLength)
{
    CByteWriter out;
    // Type 10 is run-length true colour, 2 the plain kind. Descriptor 0 makes the first row
    // written the bottom one.
    tgaHeader(out, runLength ? 10 : 2, width, height, 24, 0);
    for (uint32_t y = 0; y < height; ++y) {
        if (!runLength) {
            for (uint32_t x = 0; x < width; ++x)
                out.u8(shade(x, y, 0)).u8(shade(x, y, 1)).u8(shade(x, y, 2));
            continue;
        }
        // Each row is one colour, in packets of at most 128 pixels.
        for (uint32_t x = 0; x < width; x += 128) {
            const uint32_t n = std::min<uint32_t>(128, width - x);
            // The top bit marks a run and the other seven hold its length less one: width 200
            // gives 0xFF for 128 pixels, then 0xC7 for 72.
            out.u8(uint8_t(0x80 | (n - 1))).u8(shade(0, y, 0)).u8(shade(0, y, 1)).u8(shade(0, y, 2));
        }
    }
    return out.take();
}

std::vector<uint8_t> tga(uint16_t width, uint16_t height, uint8_t bitsPerPixel, const TexelColour& colour)
{
    CByteWriter out;
    // 0x20 puts the top row first, so y counts down from the top; the 8 declares eight alpha bits.
    tgaHeader(out, 2, width, height, bitsPerPixel, uint8_t((bitsPerPixel == 32 ? 8 : 0) | 0x20));
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t argb = colour(x, y, 0);
            // Blue goes first: 0x11223344 is written as 44 33 22, then 11 at 32 bits.
            out.u8(uint8_t(argb)).u8(uint8_t(argb >> 8)).u8(uint8_t(argb >> 16));
            if (bitsPerPixel == 32)
                out.u8(uint8_t(argb >> 24));
        }
    return out.take();
}

std::vector<uint8_t> dds(DdsKind kind, uint32_t width, uint32_t height, uint32_t mipLevels, uint32_t depth,
                         const TexelColour& colour)
{
    const bool compressed = kind == DdsKind::Dxt1;
    const bool cube = kind == DdsKind::CubeArgb8;
    const bool volume = kind == DdsKind::VolumeArgb8;
    if (!volume)
        depth = 1;
    // DXT1 takes 8 bytes for each 4 by 4 block, with partial blocks rounded up: the levels of an 8
    // by 8 image are 32, 8, 8 and 8 bytes.
    const auto levelBytes = [&](uint32_t level) -> uint32_t {
        const uint32_t w = std::max(width >> level, 1u), h = std::max(height >> level, 1u);
        const uint32_t d = std::max(depth >> level, 1u);
        return compressed ? ((w + 3) / 4) * ((h + 3) / 4) * 8 : w * h * 4 * d;
    };
    uint32_t flags = 0x1007; // caps, height, width, pixel format
    // The flag tells how to read the size field after the width: bytes of the whole top level when
    // compressed, bytes of one row otherwise.
    flags |= compressed ? 0x80000 : 0x8;
    if (mipLevels)
        flags |= 0x20000;
    if (volume)
        flags |= 0x800000;
    uint32_t caps = 0x1000;
    if (mipLevels > 1 || cube || volume)
        caps |= 0x8;
    if (mipLevels > 1)
        caps |= 0x400000;
    // A cube map declares all six faces, matching the six written below.
    const uint32_t caps2 = cube ? 0x200 | 0xFC00 : volume ? 0x200000 : 0;

    CByteWriter out;
    out.u8('D').u8('D').u8('S').u8(' ');
    out.u32(124).u32(flags).u32(height).u32(width).u32(compressed ? levelBytes(0) : width * 4);
    out.u32(volume ? depth : 0).u32(mipLevels).pad(11 * 4);
    out.u32(32);
    if (compressed)
        out.u32(0x4).u8('D').u8('X').u8('T').u8('1').u32(0).u32(0).u32(0).u32(0).u32(0);
    else if (kind == DdsKind::Xrgb8)
        out.u32(0x40).u32(0).u32(32).u32(0x00FF0000).u32(0x0000FF00).u32(0x000000FF).u32(0);
    else
        out.u32(0x41).u32(0).u32(32).u32(0x00FF0000).u32(0x0000FF00).u32(0x000000FF).u32(0xFF000000);
    out.u32(caps).u32(caps2).u32(0).u32(0).u32(0);
    // A face's whole mip chain comes before the next face. A level count of 0 in the header still
    // means one level of data.
    for (uint32_t face = 0; face < (cube ? 6u : 1u); ++face)
        for (uint32_t level = 0; level < std::max(mipLevels, 1u); ++level) {
            if (colour && !compressed) {
                const uint32_t w = std::max(width >> level, 1u), h = std::max(height >> level, 1u);
                for (uint32_t z = 0; z < std::max(depth >> level, 1u); ++z)
                    for (uint32_t y = 0; y < h; ++y)
                        for (uint32_t x = 0; x < w; ++x)
                            out.u32(colour(x, y, z));
                continue;
            }
            // Face and level shift the pattern so surfaces can be told apart: level 1 of face 2
            // starts at 81.
            for (uint32_t i = 0; i < levelBytes(level); ++i)
                out.u8(uint8_t(i * 7 + face * 40 + level));
        }
    return out.take();
}

namespace {

uint32_t crc32(const uint8_t* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // The subtraction gives a mask of all ones when the low bit is set, else zero, so the
        // polynomial is applied without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Reducing at each byte keeps both sums below 65521. The single byte 5 gives a = 6 and b = 6, so
// 0x00060006.
uint32_t adler32(const std::vector<uint8_t>& data)
{
    uint32_t a = 1, b = 0;
    for (uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

void pngChunk(CBigEndianByteWriter& out, const char (&type)[5], const std::vector<uint8_t>& data)
{
    out.u32(uint32_t(data.size()));
    // Noted after the length, because the checksum covers the type and the data but not the
    // length.
    const size_t typeAt = out.position();
    out.append(type, 4).append(data);
    out.u32(crc32(out.bytes().data() + typeAt, 4 + data.size()));
}

} // namespace

std::vector<uint8_t> png(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> rows;
    for (uint32_t y = 0; y < height; ++y) {
        rows.push_back(0); // no filter
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t c = 0; c < 3; ++c)
                rows.push_back(shade(x, y, c));
    }
    CBigEndianByteWriter zlib;
    // The zlib header must be a multiple of 31 when read as one big-endian number: 0x7801 is 31 *
    // 991.
    zlib.u8(0x78).u8(0x01);
    // A stored block's length has 16 bits, hence the step. The test for 0 still writes one final
    // block when there are no rows.
    for (size_t at = 0; at < rows.size() || at == 0; at += 65535) {
        const auto n = uint16_t(std::min<size_t>(65535, rows.size() - at));
        const bool last = at + n >= rows.size();
        zlib.u8(last ? 1 : 0);
        CByteWriter lengths; // the stored block's lengths are little-endian
        lengths.u16(n).u16(uint16_t(~n));
        zlib.append(lengths.bytes()).append(rows.data() + at, n);
        if (last)
            break;
    }
    // The checksum is of the rows themselves, without the block headers.
    zlib.u32(adler32(rows));

    CBigEndianByteWriter header;
    header.u32(width).u32(height).u8(8).u8(2).u8(0).u8(0).u8(0);
    CBigEndianByteWriter out;
    out.append("\x89PNG\r\n\x1A\n", 8);
    pngChunk(out, "IHDR", header.bytes());
    pngChunk(out, "IDAT", zlib.bytes());
    pngChunk(out, "IEND", {});
    return out.take();
}

std::vector<uint8_t> jpg(uint16_t width, uint16_t height)
{
    CBigEndianByteWriter out;
    out.u16(0xFFD8);
    out.u16(0xFFDB).u16(67).u8(0).pad(64, 1); // one quantisation table of ones
    // One component sampled 1 by 1 makes a grey image in which each coded unit is a single 8 by 8
    // block.
    out.u16(0xFFC0).u16(11).u8(8).u16(height).u16(width).u8(1).u8(1).u8(0x11).u8(0);
    // Huffman tables with one code each, "0": DC difference category 0, and end of block.
    for (const uint8_t tableClass : {0x00, 0x10}) {
        // Length 20 is 2 for itself, 1 for the class, 16 code counts and 1 symbol; the first
        // count, 1, gives a single one-bit code.
        out.u16(0xFFC4).u16(20).u8(tableClass).u8(1).pad(15).u8(0);
    }
    out.u16(0xFFDA).u16(8).u8(1).u8(1).u8(0x00).u8(0).u8(63).u8(0);
    // Every block: the two one-bit codes; the last byte is padded with ones.
    const uint32_t blocks = uint32_t((width + 7) / 8) * uint32_t((height + 7) / 8);
    // A 17 by 9 image has 3 * 2 = 6 blocks, so 12 bits: one zero byte, then four zeros and four
    // ones, 0x0F.
    out.pad(blocks * 2 / 8);
    if (blocks * 2 % 8)
        out.u8(uint8_t(0xFF >> (blocks * 2 % 8)));
    out.u16(0xFFD9);
    return out.take();
}

} // namespace Tk3D::Testing::ImageFiles
