// The byte writer: byte order, padding and alignment, patching what was written, C strings.
#include "engine/bytes/ByteWriter.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace Tk3D;

using Bytes = std::vector<uint8_t>;

TEST(ByteWriter, WritesEachKindInItsByteOrder)
{
    CByteWriter little;
    little.u16(0x0102).u32(0x03040506).i8(-1).u64(0x0708090a0b0c0d0eull).f32(1.0f);
    // The last four bytes are 1.0f, 0x3f800000, lowest byte first.
    EXPECT_EQ(little.bytes(), (Bytes{2, 1, 6, 5, 4, 3, 0xff, 0x0e, 0x0d, 0x0c, 0x0b, 0x0a, 9, 8, 7, 0, 0, 0x80, 0x3f}));
    CBigEndianByteWriter big;
    big.u16(0x0102).u32(0x03040506).i16(-2).f64(-0.0);
    // Negative zero has only its sign bit set, so 0x80 must come first.
    EXPECT_EQ(big.bytes(), (Bytes{1, 2, 3, 4, 5, 6, 0xff, 0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(ByteWriter, PadsAlignsAndWritesCStrings)
{
    CByteWriter w;
    // "ab" and its zero make 3 bytes, padded to 4; the 1 makes 5, padded with three 0xee to 8; two
    // 0x55 make 10, and the empty string adds its zero byte.
    w.cstring("ab").align(4).u8(1).align(4, 0xee).pad(2, 0x55).align(0).align(1).cstring("");
    EXPECT_EQ(w.bytes(), (Bytes{'a', 'b', 0, 0, 1, 0xee, 0xee, 0xee, 0x55, 0x55, 0}));
    EXPECT_EQ(w.position(), 11u);
    // The length is given because a plain literal would end at the zero byte.
    EXPECT_THROW(w.cstring(std::string_view("a\0b", 3)), std::invalid_argument);
    // The text is checked before anything is appended, so the failed call wrote nothing.
    EXPECT_EQ(w.position(), 11u);
}

TEST(ByteWriter, PatchesOnlyWhatWasWritten)
{
    CByteWriter w;
    const size_t sizeAt = w.position();
    w.u32(0).u16(7);
    w.patchU32(sizeAt, uint32_t(w.position()));
    w.patchU16(4, 0x0908);
    EXPECT_EQ(w.bytes(), (Bytes{6, 0, 0, 0, 8, 9}));
    // Bytes 3 to 6 would be needed, but the last one written is 5.
    EXPECT_THROW(w.patchU32(3, 1), std::out_of_range);
    EXPECT_THROW(w.patchU64(0, 1), std::out_of_range);
    // Adding 2 to SIZE_MAX would wrap to 1 and seem to fit.
    EXPECT_THROW(w.patchU16(SIZE_MAX, 1), std::out_of_range);
    CBigEndianByteWriter big;
    big.u32(0);
    big.patchU32(0, 0x01020304);
    EXPECT_EQ(big.bytes(), (Bytes{1, 2, 3, 4}));
}

TEST(ByteWriter, AppendsToGivenBytesAndHandsThemOver)
{
    CByteWriter w(Bytes{9, 9});
    const Bytes tail = {1, 2, 3};
    w.append(tail).append("xy", 2);
    EXPECT_EQ(w.position(), 7u);
    const Bytes out = w.take();
    EXPECT_EQ(out, (Bytes{9, 9, 1, 2, 3, 'x', 'y'}));
    EXPECT_EQ(w.position(), 0u);
}
