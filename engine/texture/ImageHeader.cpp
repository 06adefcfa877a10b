/*
 * Checks image files before decoding: it recognises the format, reads the header and verifies that
 * the data it promises are present. checkImageHeader picks the format by signature, with TGA as
 * the last resort, and hands the bytes to one checker for that format. The checkers share helpers
 * for size limits and data ranges, and the readers they create report running out of bytes through
 * the same error type. A failure is thrown as CImageHeaderError, while success returns the
 * dimensions and, for DDS, the depth, mip levels and faces. Pixels are not decoded.
 */
#include "engine/texture/ImageHeader.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/bytes/ByteReader.h"
#include "engine/text/Format.h"

namespace Tk3D {

const char* imageFormatName(ImageFormat format)
{
    switch (format) {
    case ImageFormat::Bmp:
        return "BMP";
    case ImageFormat::Tga:
        return "TGA";
    case ImageFormat::Dds:
        return "DDS";
    case ImageFormat::Png:
        return "PNG";
    case ImageFormat::Jpg:
        return "JPG";
    }
    // Reached for a value outside the enumeration, so the error text still has a name.
    return "unknown";
}

namespace {

using std::to_string;

// Marked noreturn because callers rely on it: code after a call may assume the tested condition
// holds, and switch cases end with it instead of a break.
[[noreturn]] void fail(ImageFormat format, const std::string& what)
{
    throw CImageHeaderError(std::string(imageFormatName(format)) + " image: " + what);
}

// The byte reader's failures, in the image's wording. The context is the format being read.
[[noreturn]] void throwReadFailure(void* context, const CByteFailure& failure)
{
    const ImageFormat format = *static_cast<const ImageFormat*>(context);
    // A format fault already carries a usable message; other faults are reported as a truncated
    // header with the byte position.
    if (failure.fault == ByteFault::Format)
        fail(format, failure.message);
    fail(format,
         "the file ends inside its header (" + failure.message + " at byte " + to_string(failure.position) + ")");
}

// The reader keeps a pointer to `format`, so the caller's variable has to outlive it. The callback
// reads it as const, which is why the cast does no harm to a constexpr value.
template <class Reader>
Reader readerOf(std::span<const uint8_t> file, const ImageFormat& format)
{
    Reader in(file);
    in.onFail(&throwReadFailure, const_cast<ImageFormat*>(&format));
    return in;
}

std::string sizeText(uint64_t width, uint64_t height, uint64_t depth)
{
    std::string text = to_string(width) + " x " + to_string(height);
    // A depth of 1 is left out, so a flat image reads "64 x 32" and a volume "64 x 32 x 4".
    if (depth != 1)
        text += " x " + to_string(depth);
    return text;
}

void checkDimensions(ImageFormat format, uint64_t width, uint64_t height, uint64_t depth = 1)
{
    if (width == 0 || height == 0 || depth == 0)
        fail(format, "an image of " + sizeText(width, height, depth) + " pixels has no pixels");
    // The sides are limited before they are multiplied below, which keeps the factors of the
    // product bounded.
    if (width > kMaxImageSide || height > kMaxImageSide || depth > kMaxImageSide)
        fail(format,
             sizeText(width, height, depth) + " pixels exceed the limit of " + to_string(kMaxImageSide) + " per side");
    if (width * height * depth > kMaxImagePixels)
        fail(format,
             sizeText(width, height, depth) + " pixels exceed the limit of " + to_string(kMaxImagePixels) + " pixels");
}

// `bytes` bytes of `what` from `offset` must be in the file.
void needData(ImageFormat format, const char* what, uint64_t offset, uint64_t bytes, size_t fileSize)
{
    // Written as a subtraction because offset + bytes could wrap around. With a file of 100 bytes,
    // 50 bytes from offset 60 fail, as 50 is more than the 40 that are left.
    if (offset > fileSize || bytes > fileSize - offset)
        fail(format, std::string(what) + " needs " + to_string(bytes) + " bytes from byte " + to_string(offset) +
                         ", the file has " + to_string(fileSize));
}

std::string hexText(uint32_t value)
{
    return formatString("0x%X", value);
}

// For example 5 by 2 gives 3. The divisor must not be zero.
uint64_t divideRoundingUp(uint64_t value, uint64_t by)
{
    return (value + by - 1) / by;
}

// ---- BMP ----

enum BmpCompression : uint32_t {
    BmpRgb = 0,
    BmpRle8 = 1,
    BmpRle4 = 2,
    BmpBitFields = 3,
    BmpJpeg = 4,
    BmpPng = 5,
    BmpAlphaBitFields = 6
};

// Walks the codes of run-length encoded pixels from `offset` to their end-of-bitmap code; every
// code and every absolute run must be in the file.
void checkBmpRuns(std::span<const uint8_t> file, uint64_t offset, bool fourBits)
{
    const auto ends = [&] { fail(ImageFormat::Bmp, "the run-length data end before their end-of-bitmap code"); };
    for (uint64_t at = offset;;) {
        // A skipped run can put `at` beyond the end, so that is tested first; otherwise the
        // subtraction would wrap. Each pass moves at least two bytes forward, so the walk ends.
        if (at > file.size() || file.size() - at < 2)
            ends();
        const uint8_t count = file[at], code = file[at + 1];
        at += 2;
        if (count != 0 || code == 0) // a run of one value, or the end of a row
            continue;
        if (code == 1) // the end of the bitmap
            return;
        // A move (two bytes), or `code` pixels stored as they are, padded to two bytes.
        const uint64_t bytes = code == 2 ? 2 : (fourBits ? divideRoundingUp(code, 2) : code);
        // Five stored pixels take 3 bytes at four bits each and are padded to 4; at eight bits
        // they take 5 bytes, padded to 6.
        at += divideRoundingUp(bytes, 2) * 2;
    }
}

CImageHeader checkBmp(std::span<const uint8_t> file)
{
    constexpr ImageFormat format = ImageFormat::Bmp;
    auto in = readerOf<CByteReader>(file, format);
    in.skip(2 + 4 + 4); // "BM", the file size (writers disagree on it), reserved
    const uint32_t pixelOffset = in.u32();
    // This is byte 14. The size field read next counts itself, so the end of the header is
    // measured from here and not from behind the field.
    const size_t infoStart = in.position();
    const uint32_t infoSize = in.u32();

    // Wider than the fields of the file, so the most negative 32-bit height can be negated below.
    int64_t width = 0, height = 0;
    uint32_t planes = 0, bits = 0, compression = BmpRgb, coloursUsed = 0;
    uint64_t paletteEntrySize = 4, masksSize = 0;
    if (infoSize == 12) { // the oldest header: unsigned 16-bit sides, 3-byte colours
        width = in.u16();
        height = in.u16();
        planes = in.u16();
        bits = in.u16();
        paletteEntrySize = 3;
        if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
            fail(format, to_string(bits) + " bits per pixel are not understood");
    } else if (infoSize == 40 || infoSize == 52 || infoSize == 56 || infoSize == 108 || infoSize == 124) {
        width = in.i32();
        height = in.i32();
        planes = in.u16();
        bits = in.u16();
        compression = in.u32();
        in.skip(4 + 8); // image size (often 0), resolution
        coloursUsed = in.u32();
        // Moves past the fields not read here, to where the masks or the colour table start. A
        // 40-byte header ends at byte 54.
        in.seek(infoStart + infoSize);
        switch (compression) {
        case BmpRgb:
            if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
                fail(format, to_string(bits) + " bits per pixel are not understood");
            break;
        case BmpRle8:
        case BmpRle4:
            if (bits != (compression == BmpRle8 ? 8u : 4u))
                fail(format, "run-length encoding with " + to_string(bits) + " bits per pixel is not understood");
            if (height < 0)
                fail(format, "a top-down image cannot be run-length encoded");
            break;
        case BmpBitFields:
        case BmpAlphaBitFields:
            if (bits != 16 && bits != 32)
                fail(format, "bit fields with " + to_string(bits) + " bits per pixel are not understood");
            // Three or four masks of 4 bytes each. The longer headers hold the masks themselves,
            // so nothing is added for them.
            if (infoSize == 40) // the masks follow the header
                masksSize = compression == BmpBitFields ? 12 : 16;
            break;
        case BmpJpeg:
        case BmpPng:
            fail(format, "embedded JPEG or PNG data is not supported");
        default:
            fail(format, "compression " + to_string(compression) + " is not understood");
        }
    } else {
        fail(format, "an information header of " + to_string(infoSize) + " bytes is not understood");
    }
    if (planes != 1)
        fail(format, to_string(planes) + " colour planes are not understood");
    // A negative height marks an image stored from the top row down; the number of rows is its
    // absolute value.
    const uint64_t rows = uint64_t(height < 0 ? -height : height);
    if (width < 0)
        fail(format, "a negative width (" + to_string(width) + ") is not understood");
    checkDimensions(format, uint64_t(width), rows);

    // Four bits per pixel can address 16 colours, so a count of 17 is refused.
    if (bits <= 8 && coloursUsed > (1u << bits))
        fail(format, to_string(coloursUsed) + " colours are too many for " + to_string(bits) + " bits per pixel");
    // A count of zero means the full table for images of up to 8 bits and no table for deeper
    // ones. An 8-bit image with a zero count thus needs 256 * 4 = 1024 bytes.
    const uint64_t colours = coloursUsed ? coloursUsed : (bits <= 8 ? 1u << bits : 0u);
    needData(format, "the colour table", infoStart + infoSize + masksSize, colours * paletteEntrySize, file.size());

    // The size of run-length data does not follow from the dimensions, so the codes have to be
    // walked.
    if (compression == BmpRle8 || compression == BmpRle4) {
        checkBmpRuns(file, pixelOffset, compression == BmpRle4);
    } else {
        // Rows are padded to four bytes. A row of 5 pixels at 24 bits has 120 bits, which round up
        // to 4 units of 32 bits, or 16 bytes.
        const uint64_t rowBytes = divideRoundingUp(uint64_t(width) * bits, 32) * 4;
        needData(format, "the pixel data", pixelOffset, rowBytes * rows, file.size());
    }
    return {format, uint32_t(width), uint32_t(rows)};
}

// ---- TGA ----

struct CTgaHeader {
    // readTgaHeader fills these one by one in file order; the structure is not laid over the
    // bytes, so its padding does not matter.
    uint8_t idLength, mapType, imageType;
    uint16_t mapFirst, mapLength;
    uint8_t mapEntryBits;
    uint16_t width, height;
    uint8_t bits, descriptor;
};

bool isRunLength(uint8_t imageType)
{
    // Types 9, 10 and 11 are the run-length forms of 1, 2 and 3. Other values above 8 have been
    // refused by isPlausibleTga before this is asked.
    return imageType >= 9;
}

// Whether the 18 bytes look like a TGA header: TGA files have no signature.
bool isPlausibleTga(const CTgaHeader& h)
{
    // These tests stand in for a signature. The more combinations they admit, the more unrelated
    // files are taken for TGA and fail with a misleading message.
    if (h.mapType > 1 || (h.descriptor & 0xC0) != 0)
        return false;
    if (h.mapType == 1 && h.mapEntryBits != 15 && h.mapEntryBits != 16 && h.mapEntryBits != 24 && h.mapEntryBits != 32)
        return false;
    switch (h.imageType) {
    case 1:
    case 9: // colour-mapped
        // Indexed pixels are meaningless without a colour map, so the map is required here. For
        // the other kinds it may be present and is skipped.
        return h.mapType == 1 && (h.bits == 8 || h.bits == 16);
    case 2:
    case 10: // true colour
        return h.bits == 15 || h.bits == 16 || h.bits == 24 || h.bits == 32;
    case 3:
    case 11: // grey
        return h.bits == 8 || h.bits == 16;
    default:
        return false;
    }
}

// Reads the header; false when the file is no TGA.
bool readTgaHeader(std::span<const uint8_t> file, CTgaHeader& h)
{
    // The reader below gets no failure callback, so the size is checked first. The fields and the
    // skipped origin make up exactly 18 bytes.
    if (file.size() < 18)
        return false;
    CByteReader in(file);
    h.idLength = in.u8();
    h.mapType = in.u8();
    h.imageType = in.u8();
    h.mapFirst = in.u16();
    h.mapLength = in.u16();
    h.mapEntryBits = in.u8();
    in.skip(4); // origin
    h.width = in.u16();
    h.height = in.u16();
    h.bits = in.u8();
    h.descriptor = in.u8();
    return isPlausibleTga(h);
}

// Walks the packets of run-length encoded pixels from `offset` until they hold `pixels` pixels:
// each a count byte, then one pixel repeated or that many pixels stored.
void checkTgaRuns(std::span<const uint8_t> file, uint64_t offset, uint64_t pixels, uint64_t pixelBytes)
{
    uint64_t at = offset, done = 0;
    while (done < pixels) {
        // The zero is a placeholder for a position past the end; the test below then fails before
        // it is used as a packet.
        const uint8_t packet = at < file.size() ? file[at] : 0;
        const uint64_t count = (packet & 0x7F) + 1u;
        // With 3-byte pixels, packet 0x82 repeats one pixel three times and takes 1 + 3 = 4 bytes,
        // while packet 0x02 stores three pixels and takes 1 + 9 = 10.
        const uint64_t bytes = 1 + ((packet & 0x80) ? pixelBytes : count * pixelBytes);
        if (at >= file.size() || bytes > file.size() - at)
            fail(ImageFormat::Tga,
                 "the run-length data end after " + to_string(done) + " of " + to_string(pixels) + " pixels");
        at += bytes;
        // The last packet may hold more pixels than are still needed; the loop then ends with
        // `done` above `pixels`.
        done += count;
    }
}

CImageHeader checkTga(std::span<const uint8_t> file, const CTgaHeader& h)
{
    constexpr ImageFormat format = ImageFormat::Tga;
    checkDimensions(format, h.width, h.height);
    // Entry sizes are rounded up to bytes, so 15-bit entries take 2 each. Without a map the length
    // field is ignored.
    const uint64_t mapBytes = h.mapType ? uint64_t(h.mapLength) * divideRoundingUp(h.mapEntryBits, 8) : 0;
    needData(format, "the image ID and colour map", 18, h.idLength + mapBytes, file.size());
    const uint64_t pixelStart = 18 + h.idLength + mapBytes;
    const uint64_t pixelBytes = divideRoundingUp(h.bits, 8);
    // Widened before multiplying, so the product is computed in 64 bits.
    const uint64_t pixels = uint64_t(h.width) * h.height;
    if (isRunLength(h.imageType))
        checkTgaRuns(file, pixelStart, pixels, pixelBytes);
    else
        needData(format, "the pixel data", pixelStart, pixels * pixelBytes, file.size());
    return {format, h.width, h.height};
}

// ---- DDS ----

constexpr uint32_t fourCC(const char (&code)[5])
{
    // The first character goes into the low byte, which matches a code read as a little-endian
    // number. The casts through uint8_t prevent sign extension. Being constexpr, the result can
    // serve as a case label.
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
           uint32_t(uint8_t(code[3])) << 24;
}

enum DdsFlags : uint32_t { DdsMipMapCount = 0x20000, DdsDepth = 0x800000 };
enum DdsPixelFlags : uint32_t {
    DdsAlphaPixels = 0x1,
    DdsAlpha = 0x2,
    DdsFourCC = 0x4,
    DdsPalette8 = 0x20,
    DdsRgb = 0x40,
    DdsYuv = 0x200,
    DdsLuminance = 0x20000,
    DdsBumpDuDv = 0x80000
};
// DdsAllFaces covers six bits, one for each face of a cube map.
enum DdsCaps2 : uint32_t { DdsCubeMap = 0x200, DdsAllFaces = 0xFC00, DdsVolume = 0x200000 };

// How a level's bytes follow from its size: blocks of blockSide x blockSide pixels, or whole pixels
// (blockSide 1); width rounded up to a multiple of pairWidth for the two-pixel YUV layouts.
struct CDdsLayout {
    uint32_t blockSide = 1;
    uint32_t blockBytes = 0;
    uint32_t pairWidth = 1;
};

// The layout of a four-character code: a compressed or packed format, or one of the platform's
// numbered formats written into the code field.
bool ddsLayoutOfFourCC(uint32_t code, CDdsLayout& layout)
{
    // A layout lists block side, block bytes and pair width: {4, 8, 1} is 8 bytes for each 4 x 4
    // block. {1, 2, 2} is 2 bytes per pixel with the width made even, so a row of 5 pixels takes
    // 12 bytes.
    switch (code) {
    case fourCC("DXT1"):
        layout = {4, 8, 1};
        return true;
    case fourCC("DXT2"):
    case fourCC("DXT3"):
    case fourCC("DXT4"):
    case fourCC("DXT5"):
        layout = {4, 16, 1};
        return true;
    case fourCC("UYVY"):
    case fourCC("YUY2"):
    case fourCC("RGBG"):
    case fourCC("GRGB"):
        layout = {1, 2, 2};
        return true;
    default:
        break;
    }
    uint32_t bytes = 0;
    // The numbers are small and cannot collide with the codes above, whose four letters fill all
    // four bytes.
    switch (code) { // numbered formats: bytes per pixel
    case 27:
    case 28:
    case 41:
    case 50:
    case 52:
        bytes = 1;
        break;
    case 23:
    case 24:
    case 25:
    case 26:
    case 29:
    case 30:
    case 40:
    case 51:
    case 60:
    case 61:
    case 81:
    case 111:
    case 117:
        bytes = 2;
        break;
    case 20:
        bytes = 3;
        break;
    case 21:
    case 22:
    case 31:
    case 32:
    case 33:
    case 34:
    case 35:
    case 62:
    case 63:
    case 64:
    case 67:
    case 112:
    case 114:
        bytes = 4;
        break;
    case 36:
    case 110:
    case 113:
    case 115:
        bytes = 8;
        break;
    case 116:
        bytes = 16;
        break;
    default:
        // The caller's layout is left untouched when the code is unknown.
        return false;
    }
    layout = {1, bytes, 1};
    return true;
}

std::string fourCCText(uint32_t code)
{
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const char c = char((code >> (8 * i)) & 0xFF);
        // One unprintable byte makes the whole code appear as a number, which suits the numbered
        // formats and keeps control characters out of the message.
        if (c < 32 || c > 126)
            return to_string(code);
        text += c;
    }
    return "\"" + text + "\"";
}

CImageHeader checkDds(std::span<const uint8_t> file)
{
    constexpr ImageFormat format = ImageFormat::Dds;
    auto in = readerOf<CByteReader>(file, format);
    in.skip(4); // "DDS "
    const uint32_t headerSize = in.u32();
    if (headerSize != 124)
        fail(format, "a header of " + to_string(headerSize) + " bytes is not understood");
    const uint32_t flags = in.u32();
    const uint32_t height = in.u32();
    const uint32_t width = in.u32();
    in.skip(4); // pitch or linear size: recomputed below
    const uint32_t depthField = in.u32();
    const uint32_t mipField = in.u32();
    in.skip(11 * 4);
    in.skip(4); // pixel format size
    const uint32_t pixelFlags = in.u32();
    const uint32_t code = in.u32();
    const uint32_t bitCount = in.u32();
    in.skip(4 * 4); // masks
    in.skip(4);     // caps
    const uint32_t caps2 = in.u32();
    in.skip(3 * 4);
    // Byte 128: the 4-byte signature and the 124-byte header, whose fields have been read or
    // skipped in full by now.
    const size_t dataStart = in.position();

    CDdsLayout layout;
    uint64_t paletteBytes = 0;
    // The order matters when several flags are set: a four-character code takes precedence over a
    // palette, and a palette over a plain bit count.
    if (pixelFlags & DdsFourCC) {
        if (code == fourCC("DX10"))
            fail(format, "the extended (DX10) header is not supported");
        if (!ddsLayoutOfFourCC(code, layout))
            fail(format, "pixel format " + fourCCText(code) + " is not understood");
    } else if (pixelFlags & DdsPalette8) {
        layout = {1, 1, 1};
        paletteBytes = 256 * 4;
    } else if (pixelFlags & (DdsRgb | DdsLuminance | DdsAlpha | DdsBumpDuDv | DdsYuv | DdsAlphaPixels)) {
        // Whole bytes are required because the layout counts bytes per pixel; 32 bits become 4.
        if (bitCount == 0 || bitCount % 8 != 0 || bitCount > 128)
            fail(format, to_string(bitCount) + " bits per pixel are not understood");
        layout = {1, bitCount / 8, 1};
    } else {
        fail(format, "pixel format flags " + hexText(pixelFlags) + " are not understood");
    }

    const bool volume = (caps2 & DdsVolume) != 0;
    const bool cube = (caps2 & DdsCubeMap) != 0;
    if (volume && cube)
        fail(format, "a texture cannot be both a cube map and a volume");
    if (cube && (caps2 & DdsAllFaces) != DdsAllFaces)
        fail(format, "a cube map needs all six faces, this one has " + to_string(std::popcount(caps2 & DdsAllFaces)));
    // The depth field counts when the file is marked as a volume and the header flags it as
    // present. Otherwise the depth is 1, whatever the field holds.
    const uint32_t depth = volume && (flags & DdsDepth) ? depthField : 1;
    checkDimensions(format, width, height, depth);
    const uint32_t levels = (flags & DdsMipMapCount) && mipField ? mipField : 1;
    // The largest side halves down to 1, so its bit width is the number of levels: 256 gives 9.
    const uint32_t fullChain = uint32_t(std::bit_width(std::max({width, height, depth})));
    // This also keeps the shift counts in the loop below 32, since a 32-bit side has at most 32
    // levels.
    if (levels > fullChain)
        fail(format, to_string(levels) + " mip levels are more than the " + to_string(fullChain) + " of a " +
                         sizeText(width, height, depth) + " image");
    const uint32_t faces = cube ? 6 : 1;

    uint64_t chainBytes = 0;
    for (uint32_t level = 0; level < levels; ++level) {
        // A side stops at 1 while longer ones keep shrinking, so 8 x 2 goes on to 4 x 1, 2 x 1 and
        // 1 x 1.
        const uint64_t w = std::max(width >> level, 1u), h = std::max(height >> level, 1u);
        const uint64_t d = std::max(depth >> level, 1u);
        // Partial blocks count as whole ones. A 10 x 10 DXT1 level takes 3 * 3 blocks of 8 bytes,
        // or 72, and the next one, 5 x 5, takes 2 * 2 * 8 = 32.
        const uint64_t across = divideRoundingUp(divideRoundingUp(w, layout.pairWidth) * layout.pairWidth,
                                                 layout.blockSide);
        const uint64_t down = divideRoundingUp(h, layout.blockSide);
        chainBytes += across * down * layout.blockBytes * d;
    }
    needData(format, "the palette", dataStart, paletteBytes, file.size());
    // The palette is counted once, but the chain of levels is repeated for each face.
    needData(format, "the pixel data", dataStart + paletteBytes, chainBytes * faces, file.size());
    return {format, width, height, depth, levels, faces};
}

// ---- PNG ----

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

CImageHeader checkPng(std::span<const uint8_t> file)
{
    constexpr ImageFormat format = ImageFormat::Png;
    // PNG stores its numbers with the high byte first, unlike the three formats above.
    auto in = readerOf<CBigEndianByteReader>(file, format);
    in.skip(sizeof kPngSignature);
    const uint32_t headerLength = in.u32();
    const auto headerType = in.bytes(4);
    // The fields below are read at fixed places, which holds only when the header chunk comes
    // first and has this length.
    if (headerLength != 13 || std::memcmp(headerType.data(), "IHDR", 4) != 0)
        fail(format, "the file does not begin with an IHDR chunk of 13 bytes");
    const uint32_t width = in.u32();
    const uint32_t height = in.u32();
    const uint8_t bitDepth = in.u8();
    const uint8_t colourType = in.u8();
    const uint8_t compression = in.u8();
    const uint8_t filter = in.u8();
    const uint8_t interlace = in.u8();
    // Skipped without being verified, like the checksums of the later chunks.
    in.skip(4); // CRC

    // The permitted depths depend on the colour type. Palette images, type 3, stop at 8 bits, and
    // types 2, 4 and 6 need 8 or 16.
    bool depthOk = false;
    switch (colourType) {
    case 0:
        depthOk = bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16;
        break;
    case 3:
        depthOk = bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8;
        break;
    case 2:
    case 4:
    case 6:
        depthOk = bitDepth == 8 || bitDepth == 16;
        break;
    default:
        fail(format, "colour type " + to_string(colourType) + " is not understood");
    }
    if (!depthOk)
        fail(format,
             "bit depth " + to_string(bitDepth) + " is not understood with colour type " + to_string(colourType));
    if (compression != 0 || filter != 0 || interlace > 1)
        fail(format, "compression, filter or interlace method is not understood");
    checkDimensions(format, width, height);

    // The chunks up to IEND: each must lie in the file; image data must be there, after the
    // palette that a colour-mapped image needs.
    bool palette = false;
    // A sum over several IDAT chunks, kept in 64 bits because one length can already approach
    // 2^31.
    uint64_t imageData = 0;
    for (;;) {
        if (in.atEnd())
            fail(format, "the file ends before its IEND chunk");
        const size_t chunkStart = in.position();
        const uint32_t length = in.u32();
        char type[4];
        std::memcpy(type, in.bytes(4).data(), 4);
        // PNG limits lengths to 2^31 - 1. The test also keeps length + 4 below from wrapping where
        // size_t has 32 bits.
        if (length > 0x7FFFFFFFu)
            fail(format, "a chunk length of " + to_string(length) + " is not allowed");
        // The 8 covers the length and type fields, the 4 the checksum. An IDAT of 100 bytes at
        // byte 33 needs 104 bytes from byte 41.
        needData(format, ("the " + std::string(type, 4) + " chunk").c_str(), chunkStart + 8, uint64_t(length) + 4,
                 file.size());
        in.skip(size_t(length) + 4);
        // IEND ends the walk, so bytes behind it are not looked at.
        if (std::memcmp(type, "IEND", 4) == 0)
            break;
        if (std::memcmp(type, "PLTE", 4) == 0)
            palette = true;
        else if (std::memcmp(type, "IDAT", 4) == 0) {
            if (colourType == 3 && !palette)
                fail(format, "image data come before the palette");
            imageData += length;
        }
    }
    // IDAT chunks may be empty, so their total length is tested and not merely their presence.
    if (imageData == 0)
        fail(format, "the file holds no image data");
    return {format, width, height};
}

// ---- JPG ----

bool isFrameMarker(uint8_t marker)
{
    // C4, C8 and CC lie in this range but do not start a frame: C4 defines Huffman tables, C8 is
    // reserved and CC sets arithmetic coding conditions.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool isStandaloneMarker(uint8_t marker)
{
    // These markers have no length field, so reading one after them would misinterpret the bytes
    // that follow.
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8);
}

CImageHeader checkJpg(std::span<const uint8_t> file)
{
    constexpr ImageFormat format = ImageFormat::Jpg;
    auto in = readerOf<CBigEndianByteReader>(file, format);
    in.skip(2); // start of image
    // These two enforce the order: one frame header, then at least one scan, then the end marker.
    bool frame = false, scan = false;
    uint32_t width = 0, height = 0;
    for (;;) {
        // A marker: 0xFF, any number of 0xFF fill bytes, the marker byte. Stray bytes before it
        // are passed over, as decoders do.
        uint8_t marker = 0;
        while (marker != 0xFF) {
            if (in.atEnd())
                fail(format, "the file ends before its end-of-image marker");
            marker = in.u8();
        }
        // Leaves the loop with the first byte that is not 0xFF, which skips the fill bytes.
        while (marker == 0xFF) {
            if (in.atEnd())
                fail(format, "the file ends before its end-of-image marker");
            marker = in.u8();
        }
        if (marker == 0xD9) {
            if (!scan)
                fail(format, "the image ends before its first scan");
            break;
        }
        if (marker == 0x00 || isStandaloneMarker(marker))
            continue;
        // Taken before the length is read, because the length counts its own two bytes.
        const size_t segmentStart = in.position();
        const uint16_t length = in.u16();
        // Without this test, length - 2 would go below zero for a length of 0 or 1.
        if (length < 2)
            fail(format, "a segment length of " + to_string(length) + " is not allowed");
        needData(format, "a segment", segmentStart, length, file.size());
        // The fields are read from this part, so a frame header cannot read into the next segment,
        // and `in` stands behind the segment afterwards.
        auto segment = in.sub(length - 2);
        if (isFrameMarker(marker)) {
            if (marker > 0xC2)
                fail(format, "coding process " + hexText(marker) +
                                 " is not supported (only baseline, extended and progressive)");
            if (frame)
                fail(format, "the file has more than one frame header");
            const uint8_t precision = segment.u8();
            // JPEG stores the height before the width.
            height = segment.u16();
            width = segment.u16();
            const uint8_t components = segment.u8();
            if (precision != 8 && precision != 12)
                fail(format, "a sample precision of " + to_string(precision) + " bits is not understood");
            if (components != 1 && components != 3 && components != 4)
                fail(format, to_string(components) + " colour components are not understood");
            // Three bytes describe each component. A header with 3 components thus has 9 bytes
            // left here, and its length field is 2 + 6 + 9 = 17.
            if (segment.remaining() != 3u * components)
                fail(format, "the frame header does not match its " + to_string(components) + " components");
            checkDimensions(format, width, height);
            frame = true;
        } else if (marker == 0xDA) {
            if (!frame)
                fail(format, "a scan comes before the frame header");
            // The entropy-coded data run to the next marker other than a restart; 0xFF 0x00 is a
            // data byte.
            const size_t dataStart = in.position();
            // Taking the rest as one span moves the reader to the end, so it has to be set back
            // once the marker is found.
            const std::span<const uint8_t> rest = in.bytes(in.remaining());
            size_t i = 0;
            for (; i + 1 < rest.size(); ++i)
                if (rest[i] == 0xFF && rest[i + 1] != 0x00 && rest[i + 1] != 0xFF &&
                    !(rest[i + 1] >= 0xD0 && rest[i + 1] <= 0xD7))
                    break;
            // The loop looks at pairs of bytes, so reaching the last byte, or having no bytes at
            // all, means that no marker was found.
            if (i + 1 >= rest.size())
                fail(format, "the file ends inside a scan, before its end-of-image marker");
            if (i == 0 && !scan)
                fail(format, "the first scan holds no data");
            scan = true;
            // Back to the 0xFF itself, so the next pass reads the marker in the usual way.
            // Progressive files come through here once per scan.
            in.seek(dataStart + i);
        }
    }
    if (!frame)
        fail(format, "the file has no frame header");
    return {format, width, height};
}

} // namespace

CImageHeader checkImageHeader(std::span<const uint8_t> file)
{
    const auto startsWith = [&](const void* signature, size_t size) {
        // The size is compared first, so a short file is not read past its end.
        return file.size() >= size && std::memcmp(file.data(), signature, size) == 0;
    };
    if (startsWith("BM", 2))
        return checkBmp(file);
    if (startsWith("DDS ", 4))
        return checkDds(file);
    if (startsWith(kPngSignature, sizeof kPngSignature))
        return checkPng(file);
    // The third byte is the 0xFF of the next marker, which makes the match stricter than the
    // two-byte start marker alone.
    if (startsWith("\xFF\xD8\xFF", 3))
        return checkJpg(file);
    // Tried last: TGA has no signature, and its plausibility test could accept a file that belongs
    // to another format.
    CTgaHeader tga{};
    if (readTgaHeader(file, tga))
        return checkTga(file, tga);
    // An empty file fails each test above and arrives here, where it gets a message of its own.
    if (file.empty())
        throw CImageHeaderError("the image file is empty");
    throw CImageHeaderError("the image is not a BMP, TGA, DDS, PNG or JPG file");
}

std::optional<CImageHeader> tryImageHeader(std::span<const uint8_t> file)
{
    try {
        return checkImageHeader(file);
    } catch (const CImageHeaderError&) {
        // An empty result covers files that are damaged or over the size limits as well as unknown
        // formats. Other exceptions pass through to the caller.
        return std::nullopt;
    }
}

} // namespace Tk3D
