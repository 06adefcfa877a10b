// The image header check: what it reads from good files of every format, the exact complaint for
// each kind of damage, and that no shortened file passes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/bytes/ByteWriter.h"
#include "engine/texture/ImageHeader.h"
#include "engine/texture/tests/ImageFiles.h"

namespace Tk3D {
namespace {

using Bytes = std::vector<uint8_t>;
using Testing::ImageFiles::DdsKind;

// Feeds checkImageHeader image files built in memory and compares what it reports. goodFiles()
// supplies intact files to two tests: one compares the header fields, the other cuts each file to
// every shorter length and expects CImageHeaderError. damagedFiles() starts from intact files too,
// but changes a field through changed() or cuts the end off through resized(), and DamagedImage
// compares the whole error text. One further test reads a picture from disk. The tables are
// rebuilt on each call, so the tests share no state and can run in any order.
struct GoodCase {
    const char* name;
    Bytes file;
    // Cases that list three values leave depth, mip levels and faces at the defaults of
    // CImageHeader.
    CImageHeader expected;
};

// Widths are picked for their edge cases. A 24-bit BMP row of 3 pixels is 9 bytes padded to 12,
// and a run-length row of 300 pixels does not fit one run, which holds at most 255 pixels in BMP
// and 128 in TGA.
std::vector<GoodCase> goodFiles()
{
    using F = ImageFormat;
    // The argument orders differ: dds() takes mip levels before depth, the expected header takes
    // depth before mip levels. The volume is therefore written as (4, 4, 3, 4) and expected as 4,
    // 4, 4, 3: four slices, three levels.
    return {
        {"Bmp24", Testing::ImageFiles::bmp(3, 2), {F::Bmp, 3, 2}},
        {"Bmp8TopDown", Testing::ImageFiles::bmp(5, -3, 8), {F::Bmp, 5, 3}},
        {"Bmp32", Testing::ImageFiles::bmp(2, 2, 32), {F::Bmp, 2, 2}},
        {"BmpRunLength", Testing::ImageFiles::bmpRle8(300, 3), {F::Bmp, 300, 3}},
        {"Tga", Testing::ImageFiles::tga(3, 2), {F::Tga, 3, 2}},
        {"TgaRunLength", Testing::ImageFiles::tga(300, 2, true), {F::Tga, 300, 2}},
        {"DdsArgbMips", Testing::ImageFiles::dds(DdsKind::Argb8, 8, 4, 4), {F::Dds, 8, 4, 1, 4, 1}},
        {"DdsNoMipCount", Testing::ImageFiles::dds(DdsKind::Argb8, 4, 4, 0), {F::Dds, 4, 4, 1, 1, 1}},
        {"DdsDxt1Mips", Testing::ImageFiles::dds(DdsKind::Dxt1, 16, 16, 5), {F::Dds, 16, 16, 1, 5, 1}},
        {"DdsCube", Testing::ImageFiles::dds(DdsKind::CubeArgb8, 4, 4, 3), {F::Dds, 4, 4, 1, 3, 6}},
        {"DdsVolume", Testing::ImageFiles::dds(DdsKind::VolumeArgb8, 4, 4, 3, 4), {F::Dds, 4, 4, 4, 3, 1}},
        {"Png", Testing::ImageFiles::png(3, 2), {F::Png, 3, 2}},
        {"Jpg", Testing::ImageFiles::jpg(17, 9), {F::Jpg, 17, 9}},
    };
}

TEST(ImageHeader, ReadsEveryFormat)
{
    for (const GoodCase& c : goodFiles()) {
        SCOPED_TRACE(c.name);
        // An exception here ends the test, so the files after the refused one are not looked at;
        // the trace names the file.
        const CImageHeader h = checkImageHeader(c.file);
        EXPECT_EQ(h.format, c.expected.format);
        EXPECT_EQ(h.width, c.expected.width);
        EXPECT_EQ(h.height, c.expected.height);
        EXPECT_EQ(h.depth, c.expected.depth);
        EXPECT_EQ(h.mipLevels, c.expected.mipLevels);
        EXPECT_EQ(h.faces, c.expected.faces);
    }
}

// The picture the game ships for its loading screen passes.
TEST(ImageHeader, BundledSplashPicturePasses)
{
    // Binary mode matters on Windows, where text mode would change line-end bytes and stop at a
    // 0x1A byte.
    std::ifstream in(std::string(TK_TEST_DATA_DIR) + "/Media/ui/splash.bmp", std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as the
    // declaration of a function.
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened gives an empty vector, so a wrong data directory stops here and
    // not with a complaint about the image.
    ASSERT_FALSE(file.empty());
    const CImageHeader h = checkImageHeader(file);
    EXPECT_EQ(h.format, ImageFormat::Bmp);
    EXPECT_GT(h.width, 0u);
}

// Every file shortened by any number of bytes is refused with the check's own error.
TEST(ImageHeader, RefusesEveryShortenedFile)
{
    for (const GoodCase& c : goodFiles()) {
        // Starts at the empty file and stops one byte short of the full one, which must pass. The
        // work grows with the square of the file size, so new good files should stay small.
        for (size_t size = 0; size < c.file.size(); ++size) {
            const Bytes prefix(c.file.begin(), c.file.begin() + std::ptrdiff_t(size));
            EXPECT_THROW(checkImageHeader(prefix), CImageHeaderError) << c.name << " cut to " << size << " bytes";
        }
    }
}

// A good file with fields changed by `change`.
template <class Writer = CByteWriter, class Change>
Bytes changed(Bytes file, Change change)
{
    // Writer sets the byte order of the patches: CByteWriter for BMP, TGA and DDS, BE for PNG and
    // JPG. In a DDS, patchU32(84, 0x44434241) stores the bytes 41 42 43 44, which the error then
    // shows as "ABCD".
    Writer w(std::move(file));
    change(w);
    return w.take();
}

// The cases pass a size below the file's own; a larger one would append zero bytes. Example: the
// run-length TGA of 300 x 2 has packets of 128, 128 and 44 pixels per row, 4 bytes each, so 18 +
// 24 = 42 bytes. Cut to 40, its last packet is incomplete and 600 - 44 = 556 pixels remain.
Bytes resized(Bytes file, size_t size)
{
    file.resize(size);
    return file;
}

struct BadCase {
    // Becomes part of the test's name, so it must be unique in the table and made of letters and
    // digits.
    const char* name;
    Bytes file;
    // The complete text, numbers included. For DdsMipsMissing the four levels of 8 x 8 need 256 +
    // 64 + 16 + 4 = 340 bytes, while the file keeps the 128 byte header and two levels, 448 bytes
    // in all.
    std::string message;
};

// GoogleTest finds this overload through the argument's namespace; without it a failure would
// print the parameter as raw bytes.
void PrintTo(const BadCase& c, std::ostream* os)
{
    *os << c.name;
}

class DamagedImage : public testing::TestWithParam<BadCase> {};

TEST_P(DamagedImage, IsRefusedWithItsReason)
{
    try {
        checkImageHeader(GetParam().file);
        // Reached when nothing was thrown. An exception of another type is not caught below and
        // fails the test as well.
        ADD_FAILURE() << "accepted";
    } catch (const CImageHeaderError& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().message);
    }
}

using BE = CBigEndianByteWriter;
using namespace Testing::ImageFiles;

// Apart from the last two entries, each case damages one good file in one respect, so that a
// single complaint fits. A change to the layouts in ImageFiles moves the offsets and sizes used
// here.
std::vector<BadCase> damagedFiles()
{
    // The picture of the report: 60000 x 60000 pixels promised by a file of about 70 KB.
    Bytes lyingSplash = changed(bmp(160, 150), [](CByteWriter& w) {
        // Both sides break the limit per side, and that complaint is expected before any about
        // missing pixel data.
        w.patchU32(kBmpWidthAt, 60000);
        w.patchU32(kBmpHeightAt, 60000);
    });
    // Offsets without a name are header positions: 14 is the BMP information header's size, 28 its
    // bit count, 84 the DDS four-character code. In PngChunkPastTheEnd the IDAT data start at byte
    // 41 and need 31 bytes plus a checksum of 4, so they end at 76, two bytes past the 74 that are
    // left. BmpLowestHeight uses the one 32-bit value whose negation does not fit a signed 32-bit
    // integer.
    return {
        {"BmpLyingSplash", lyingSplash, "BMP image: 60000 x 60000 pixels exceed the limit of 16384 per side"},
        {"BmpTooManyPixels",
         changed(bmp(4, 4),
                 [](CByteWriter& w) {
                     // Each side is within 16384, but 16384 x 8192 = 134217728 pixels is twice the
                     // limit for the whole image, so this reaches the second limit.
                     w.patchU32(kBmpWidthAt, 16384);
                     w.patchU32(kBmpHeightAt, 8192);
                 }),
         "BMP image: 16384 x 8192 pixels exceed the limit of 67108864 pixels"},
        {"BmpRowsMissing", changed(bmp(4, 4), [](CByteWriter& w) { w.patchU32(kBmpHeightAt, 4000); }),
         "BMP image: the pixel data needs 48000 bytes from byte 54, the file has 102"},
        {"BmpPixelsPastTheEnd", changed(bmp(4, 4), [](CByteWriter& w) { w.patchU32(kBmpPixelOffsetAt, 100000); }),
         "BMP image: the pixel data needs 48 bytes from byte 100000, the file has 102"},
        {"BmpNoWidth", changed(bmp(4, 4), [](CByteWriter& w) { w.patchU32(kBmpWidthAt, 0); }),
         "BMP image: an image of 0 x 4 pixels has no pixels"},
        {"BmpNegativeWidth", changed(bmp(4, 4), [](CByteWriter& w) { w.patchU32(kBmpWidthAt, 0xFFFFFFFF); }),
         "BMP image: a negative width (-1) is not understood"},
        {"BmpLowestHeight", changed(bmp(4, 4), [](CByteWriter& w) { w.patchU32(kBmpHeightAt, 0x80000000); }),
         "BMP image: 4 x 2147483648 pixels exceed the limit of 16384 per side"},
        {"BmpColourTableCut", resized(bmp(4, 4, 8), 14 + 40 + 100),
         "BMP image: the colour table needs 1024 bytes from byte 54, the file has 154"},
        {"BmpRunsCut", resized(bmpRle8(300, 3), bmpRle8(300, 3).size() - 1),
         "BMP image: the run-length data end before their end-of-bitmap code"},
        {"BmpAbsoluteRunPastTheEnd", resized(bmpRle8(300, 3), 14 + 40 + 1024 + 4),
         "BMP image: the run-length data end before their end-of-bitmap code"},
        {"BmpUnknownInfoHeader", changed(bmp(4, 4), [](CByteWriter& w) { w.patchU32(14, 200); }),
         "BMP image: an information header of 200 bytes is not understood"},
        {"BmpHeaderCut", resized(bmp(4, 4), 20),
         "BMP image: the file ends inside its header (4 bytes needed, 2 bytes left at byte 18)"},
        {"BmpOddBitCount", changed(bmp(4, 4), [](CByteWriter& w) { w.patchU16(28, 7); }),
         "BMP image: 7 bits per pixel are not understood"},

        {"TgaPixelsMissing", resized(tga(4, 4), 18 + 40),
         "TGA image: the pixel data needs 48 bytes from byte 18, the file has 58"},
        {"TgaRunsMissing", changed(tga(300, 2, true), [](CByteWriter& w) { w.patchU16(kTgaHeightAt, 200); }),
         "TGA image: the run-length data end after 600 of 60000 pixels"},
        {"TgaRunCut", resized(tga(300, 2, true), 40), "TGA image: the run-length data end after 556 of 600 pixels"},
        {"TgaNoHeight", changed(tga(4, 4), [](CByteWriter& w) { w.patchU16(kTgaHeightAt, 0); }),
         "TGA image: an image of 4 x 0 pixels has no pixels"},
        {"TgaTooWide", changed(tga(4, 4), [](CByteWriter& w) { w.patchU16(kTgaWidthAt, 20000); }),
         "TGA image: 20000 x 4 pixels exceed the limit of 16384 per side"},

        {"DdsMipsMissing", resized(dds(DdsKind::Argb8, 8, 8, 4), 128 + 256 + 64),
         "DDS image: the pixel data needs 340 bytes from byte 128, the file has 448"},
        {"DdsTooManyMips",
         changed(dds(DdsKind::Dxt1, 16, 16, 5), [](CByteWriter& w) { w.patchU32(kDdsMipCountAt, 20); }),
         "DDS image: 20 mip levels are more than the 5 of a 16 x 16 image"},
        {"DdsHuge", changed(dds(DdsKind::Dxt1, 16, 16), [](CByteWriter& w) { w.patchU32(kDdsWidthAt, 60000); }),
         "DDS image: 60000 x 16 pixels exceed the limit of 16384 per side"},
        {"DdsHeaderSize", changed(dds(DdsKind::Argb8, 4, 4), [](CByteWriter& w) { w.patchU32(4, 100); }),
         "DDS image: a header of 100 bytes is not understood"},
        {"DdsExtendedHeader", changed(dds(DdsKind::Dxt1, 4, 4), [](CByteWriter& w) { w.patchU32(84, 0x30315844); }),
         "DDS image: the extended (DX10) header is not supported"},
        {"DdsUnknownFourCC", changed(dds(DdsKind::Dxt1, 4, 4), [](CByteWriter& w) { w.patchU32(84, 0x44434241); }),
         "DDS image: pixel format \"ABCD\" is not understood"},
        {"DdsPartialCube",
         changed(dds(DdsKind::CubeArgb8, 4, 4), [](CByteWriter& w) { w.patchU32(112, 0x200 | 0x400); }),
         "DDS image: a cube map needs all six faces, this one has 1"},

        {"PngNoEnd", resized(png(3, 2), png(3, 2).size() - 12), "PNG image: the file ends before its IEND chunk"},
        {"PngChunkPastTheEnd", resized(png(3, 2), png(3, 2).size() - 14),
         "PNG image: the IDAT chunk needs 35 bytes from byte 41, the file has 74"},
        {"PngHuge", changed<BE>(png(3, 2), [](BE& w) { w.patchU32(kPngHeightAt, 60000); }),
         "PNG image: 3 x 60000 pixels exceed the limit of 16384 per side"},
        {"PngColourType", changed<BE>(png(3, 2), [](BE& w) { w.patch<uint8_t>(25, 5); }),
         "PNG image: colour type 5 is not understood"},
        {"PngFirstChunk", changed<BE>(png(3, 2), [](BE& w) { w.patchU32(8, 12); }),
         "PNG image: the file does not begin with an IHDR chunk of 13 bytes"},

        {"JpgNoEnd", resized(jpg(8, 8), jpg(8, 8).size() - 2),
         "JPG image: the file ends inside a scan, before its end-of-image marker"},
        {"JpgNoHeight", changed<BE>(jpg(8, 8), [](BE& w) { w.patchU16(kJpgFrameHeightAt, 0); }),
         "JPG image: an image of 8 x 0 pixels has no pixels"},
        {"JpgHuge", changed<BE>(jpg(8, 8), [](BE& w) { w.patchU16(kJpgFrameWidthAt, 65000); }),
         "JPG image: 65000 x 8 pixels exceed the limit of 16384 per side"},
        {"JpgLossless", changed<BE>(jpg(8, 8), [](BE& w) { w.patchU16(kJpgFrameHeightAt - 5, 0xFFC3); }),
         "JPG image: coding process 0xC3 is not supported (only baseline, extended and progressive)"},
        {"JpgSegmentPastTheEnd", changed<BE>(jpg(8, 8), [](BE& w) { w.patchU16(4, 0x7000); }),
         "JPG image: a segment needs 28672 bytes from byte 4, the file has 141"},

        {"Empty", {}, "the image file is empty"},
        {"OtherFormat",
         {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "the image is not a BMP, TGA, DDS, PNG or JPG file"},
    };
}

// The table is built while the tests are being registered, before the first one runs. The lambda
// replaces the default numbering with the case names.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedImage, testing::ValuesIn(damagedFiles()),
                         [](const testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace Tk3D
