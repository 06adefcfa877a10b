// The byte reader: every value kind in both byte orders at the edge of the bytes, truncation at
// every byte of a record, counts whose byte size overflows, positions in messages, sub-readers and
// the fail handler that lets a format raise its own exception.
#include "engine/bytes/ByteReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/bytes/ByteWriter.h"

using namespace Tk3D;

namespace {

using Bytes = std::vector<uint8_t>;

// Runs `read` and returns the error it raised (position SIZE_MAX and an empty message: none).
CByteReadError errorOf(const std::function<void()>& read)
{
    // Only CByteReadError is caught, so an exception of another type leaves this helper and fails
    // the test that called it.
    try {
        read();
    } catch (const CByteReadError& e) {
        return e;
    }
    // SIZE_MAX can stand for "no error" because the byte vectors in these tests are far too short
    // for a read to fail there.
    return CByteReadError("", SIZE_MAX);
}

// One value kind: its bytes in little- and big-endian order and a check of what both readers give.
struct ValueCase {
    const char* name;
    // Only this order is spelled out; the test reverses it to get the big-endian bytes, so the two
    // cannot disagree.
    Bytes little;
    // The reader comes in by reference, so the caller can check its position after the read, also
    // when the read threw.
    std::function<bool(CByteReader&)> readLittle;
    std::function<bool(CBigEndianByteReader&)> readBig;
};

// Ties one expected value to the same getter of both readers. The calls name T explicitly because
// a literal such as 0xff is an int and would clash with the uint8_t that the getters return.
template <class T>
ValueCase valueCase(const char* name, Bytes little, T expected, T (CByteReader::*getLittle)(),
                    T (CBigEndianByteReader::*getBig)())
{
    // Plain equality is not enough for floating point: NaN differs from itself, and -0.0 equals
    // 0.0. So NaN is matched by isnan, and other values must agree in sign bit too, which makes
    // the "f32 -0" case fail if the sign is lost.
    auto same = [expected](T got) {
        if constexpr (std::is_floating_point_v<T>)
            return std::isnan(expected) ? std::isnan(got)
                                        : got == expected && std::signbit(got) == std::signbit(expected);
        else
            return got == expected;
    };
    // Both lambdas capture by copy, since they are called long after this function's parameters
    // are gone.
    return {name, std::move(little), [=](CByteReader& r) { return same((r.*getLittle)()); },
            [=](CBigEndianByteReader& r) { return same((r.*getBig)()); }};
}

// The values sit at the edges of their types or have bytes that all differ, as in 0x12345678,
// where a wrong byte order cannot give the right result by chance.
std::vector<ValueCase> valueCases()
{
    using R = CByteReader;
    using B = CBigEndianByteReader;
    return {
        valueCase<uint8_t>("u8 max", {0xff}, 0xff, &R::u8, &B::u8),
        valueCase<int8_t>("i8 min", {0x80}, -128, &R::i8, &B::i8),
        valueCase<uint16_t>("u16", {0x34, 0x12}, 0x1234, &R::u16, &B::u16),
        valueCase<int16_t>("i16 -2", {0xfe, 0xff}, -2, &R::i16, &B::i16),
        valueCase<uint32_t>("u32", {0x78, 0x56, 0x34, 0x12}, 0x12345678u, &R::u32, &B::u32),
        valueCase<uint32_t>("u32 max", {0xff, 0xff, 0xff, 0xff}, 0xffffffffu, &R::u32, &B::u32),
        valueCase<int32_t>("i32 min", {0, 0, 0, 0x80}, std::numeric_limits<int32_t>::min(), &R::i32, &B::i32),
        valueCase<uint64_t>("u64", {8, 7, 6, 5, 4, 3, 2, 1}, 0x0102030405060708ull, &R::u64, &B::u64),
        valueCase<int64_t>("i64 min", {0, 0, 0, 0, 0, 0, 0, 0x80}, std::numeric_limits<int64_t>::min(), &R::i64,
                           &B::i64),
        valueCase<float>("f32 1.5", {0, 0, 0xc0, 0x3f}, 1.5f, &R::f32, &B::f32),
        valueCase<float>("f32 -0", {0, 0, 0, 0x80}, -0.0f, &R::f32, &B::f32),
        valueCase<float>("f32 inf", {0, 0, 0x80, 0x7f}, std::numeric_limits<float>::infinity(), &R::f32, &B::f32),
        valueCase<float>("f32 nan", {0, 0, 0xc0, 0x7f}, std::numeric_limits<float>::quiet_NaN(), &R::f32, &B::f32),
        valueCase<double>("f64 -2.25", {0, 0, 0, 0, 0, 0, 0x02, 0xc0}, -2.25, &R::f64, &B::f64),
        valueCase<double>("f64 denormal", {1, 0, 0, 0, 0, 0, 0, 0}, std::numeric_limits<double>::denorm_min(), &R::f64,
                          &B::f64),
    };
}

} // namespace

// Each case runs three times: in little-endian order, in big-endian order, and with its last byte
// cut off.
TEST(ByteReader, EveryValueKindReadsInBothOrdersAndFailsOneByteShort)
{
    for (const ValueCase& c : valueCases()) {
        SCOPED_TRACE(c.name);
        const Bytes big(c.little.rbegin(), c.little.rend());
        CByteReader little(c.little);
        EXPECT_TRUE(c.readLittle(little));
        EXPECT_TRUE(little.atEnd());
        CBigEndianByteReader bigReader(big);
        EXPECT_TRUE(c.readBig(bigReader));
        EXPECT_TRUE(bigReader.atEnd());

        // One byte short, behind two bytes already read: the error names where the value starts and
        // the position stays there.
        Bytes cut = {0xaa, 0xbb};
        // For a one-byte value this adds nothing, so the read then starts exactly at the end of
        // the bytes.
        cut.insert(cut.end(), c.little.begin(), c.little.end() - 1);
        CByteReader shortReader(cut);
        shortReader.skip(2);
        const CByteReadError e = errorOf([&] { c.readLittle(shortReader); });
        EXPECT_EQ(e.position(), 2u);
        EXPECT_EQ(shortReader.position(), 2u);
        // The singular follows each figure: a u16 gives "2 bytes needed, 1 byte left", a u8 gives
        // "1 byte needed, 0 bytes left".
        EXPECT_EQ(e.message(), std::to_string(c.little.size()) + (c.little.size() == 1 ? " byte" : " bytes") +
                                   " needed, " + std::to_string(c.little.size() - 1) +
                                   (c.little.size() == 2 ? " byte" : " bytes") + " left");
    }
}

TEST(ByteReader, ValuesWrittenByTheWriterReadBackInBothOrders)
{
    // Generic lambdas, because the writers and readers of the two byte orders are unrelated types.
    // The reads in `check` must keep the order of the writes here, as nothing in the bytes marks
    // where a value starts.
    auto write = [](auto& w) {
        w.u8(200).i8(-100).u16(65000).i16(-30000).u32(4000000000u).i32(-2000000000);
        w.u64(~0ull).i64(-5).f32(0.25f).f64(1e300);
    };
    auto check = [](auto reader) {
        EXPECT_EQ(reader.u8(), 200);
        EXPECT_EQ(reader.i8(), -100);
        EXPECT_EQ(reader.u16(), 65000);
        EXPECT_EQ(reader.i16(), -30000);
        EXPECT_EQ(reader.u32(), 4000000000u);
        EXPECT_EQ(reader.i32(), -2000000000);
        EXPECT_EQ(reader.u64(), ~0ull);
        EXPECT_EQ(reader.i64(), -5);
        // Exact comparison is right here: 0.25 has an exact binary form, and 1e300 is rounded to
        // the same double on both sides.
        EXPECT_EQ(reader.f32(), 0.25f);
        EXPECT_EQ(reader.f64(), 1e300);
        EXPECT_TRUE(reader.atEnd());
    };
    CByteWriter little;
    write(little);
    check(CByteReader(little.bytes()));
    CBigEndianByteWriter big;
    write(big);
    check(CBigEndianByteReader(big.bytes()));
    // Index 2 is the first byte of the u16, behind the one-byte u8 and i8. A round trip alone
    // would also pass if writer and reader shared the same wrong order, so the raw bytes are
    // checked as well.
    EXPECT_EQ(big.bytes()[2], 0xfd); // 65000 = 0xfde8, most significant byte first
    EXPECT_EQ(little.bytes()[2], 0xe8);
}

// Cuts a 44-byte record at every length and expects the error at the start of the read that no
// longer fits, not at the cut.
TEST(ByteReader, EveryTruncationOfARecordFailsWhereTheReadThatDoesNotFitStarts)
{
    // Each read of the record and where it starts.
    CByteWriter w;
    std::vector<size_t> starts;
    // Notes where the next read starts, then hands back the writer for the value. The starts come
    // out as 0, 1, 3, 7, 15, 20, 24, 32 and 36.
    auto next = [&]() -> CByteWriter& {
        starts.push_back(w.position());
        return w;
    };
    next().u8(1);
    next().u16(2);
    next().u32(3);
    next().u64(4);
    next().cstring("name");
    // The padding is a read of its own: the string ends at 20 and the padding runs to 24, so a cut
    // at 22 must be reported at 20.
    next().align(8);
    next().f64(5.0);
    next().u32(2);          // a count
    // Both elements go under one start, because the reader accepts or rejects the array as a
    // whole: any cut from 36 to 43 fails at 36.
    next().u32(10).u32(11); // its elements
    const Bytes full = w.take();

    // Must mirror the writes above step by step, or the noted starts no longer match the reads.
    auto readAll = [](CByteReader& r) {
        r.u8();
        r.u16();
        r.u32();
        r.u64();
        r.cstring();
        r.align(8);
        r.f64();
        const uint32_t count = r.u32();
        // Checks the count against the bytes left without moving, so a short array is reported at
        // its first element.
        r.checkCount(count, 4, "entry");
        r.arrayBytes(count, 4);
    };
    // The full length is included on purpose, as the one case that has to succeed.
    for (size_t size = 0; size <= full.size(); ++size) {
        SCOPED_TRACE(size);
        // A copy of exactly `size` bytes, so that the sanitizers see any read past it.
        const Bytes cut(full.begin(), full.begin() + std::ptrdiff_t(size));
        CByteReader r(cut);
        const CByteReadError e = errorOf([&] { readAll(r); });
        // SIZE_MAX is what errorOf gives when nothing was thrown.
        if (size == full.size()) {
            EXPECT_EQ(e.position(), SIZE_MAX);
            EXPECT_TRUE(r.atEnd());
            continue;
        }
        size_t expected = 0;
        // The starts ascend, so the last one not past the cut wins. A cut at 17 lies inside the
        // string and gives 15; a cut at exactly 24 gives 24, where the f64 finds no bytes at all.
        for (size_t start : starts)
            if (start <= size)
                expected = start;
        EXPECT_EQ(e.position(), expected);
        EXPECT_EQ(r.position(), expected);
        EXPECT_EQ(std::string(e.what()), e.message() + " at byte " + std::to_string(expected));
    }
}

// A size check that multiplies first can be fooled by wraparound, so the counts here are chosen to
// make the product look small.
TEST(ByteReader, CountsAndArraysWhoseByteSizeOverflowFailBeforeAnyProduct)
{
    const Bytes bytes(16, 0);
    struct Case {
        const char* name;
        uint64_t count;
        size_t elementSize;
        // Whether the array fits in the 16 bytes, judged by the true product without wraparound.
        bool fits;
    };
    // With a 64-bit product, 2^62 elements of 4 bytes wrap to 0, and 2^63 + 1 elements of 2 bytes
    // wrap to 2; both would seem to fit in 16 bytes. A zero count or a zero element size takes no
    // bytes and is accepted however large the other figure is.
    const Case cases[] = {
        {"exactly the bytes left", 4, 4, true},
        {"one element more", 5, 4, false},
        {"count times size wraps to zero", uint64_t(1) << 62, 4, false},
        {"count times size wraps to a small number", (uint64_t(1) << 63) + 1, 2, false},
        {"largest count", UINT64_MAX, 1, false},
        {"largest element", 1, SIZE_MAX, false},
        {"no elements of any size", 0, SIZE_MAX, true},
        {"elements of no size", UINT64_MAX, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CByteReader r(bytes);
        if (c.fits) {
            EXPECT_NO_THROW(r.skipArray(c.count, c.elementSize));
        } else {
            const CByteReadError e = errorOf([&] { r.skipArray(c.count, c.elementSize); });
            // A rejected array leaves the reader where it was, with nothing skipped.
            EXPECT_EQ(e.position(), 0u);
            EXPECT_EQ(r.position(), 0u);
            EXPECT_NE(e.message().find("runs past the end (16 bytes left)"), std::string::npos) << e.what();
        }
    }
}

TEST(ByteReader, CheckCountNamesWhatIsCountedAndTakesZeroSizeAsOne)
{
    const Bytes bytes(10, 0);
    CByteReader r(bytes);
    // Leaves 8 bytes, the figure that the counts below are measured against.
    r.skip(2);
    // 8 times 1 and 2 times 4 both use up the 8 bytes exactly, which is still allowed.
    EXPECT_NO_THROW(r.checkCount(8, 1, "key"));
    EXPECT_NO_THROW(r.checkCount(2, 4, "key"));
    // 3 times 4 is 12, more than the 8 bytes left.
    const CByteReadError e = errorOf([&] { r.checkCount(3, 4, "key"); });
    EXPECT_STREQ(e.what(), "key count 3 exceeds the remaining bytes (8 bytes left, at least 4 bytes each) at byte 2");
    // Taken literally, nine elements of size 0 would fit; counted as one byte each, they exceed
    // the 8 left.
    EXPECT_NE(errorOf([&] { r.checkCount(9, 0, "key"); }).position(), SIZE_MAX);
    // Without a name for what is counted, the message says "element".
    EXPECT_NE(errorOf([&] { r.checkCount(UINT64_MAX, 1); }).message().find("element count"), std::string::npos);
    // checkCount only checks: neither the accepted nor the rejected counts moved the reader.
    EXPECT_EQ(r.position(), 2u);
}

TEST(ByteReader, StringsEndAtTheirZeroByte)
{
    const Bytes bytes = {'a', 'b', 0, 0, 'c', 'd', 'e', 'f', 0, 'x', 'y'};
    CByteReader r(bytes);
    EXPECT_EQ(r.cstring(), "ab");
    // The zero at index 3 follows the one that ended "ab", so it forms an empty string of its own
    // and is passed too.
    EXPECT_EQ(r.cstring(), "");
    EXPECT_EQ(r.fixedString(3), "cde");
    EXPECT_EQ(r.fixedString(3), "f"); // up to its zero byte, and the whole field is passed
    EXPECT_EQ(r.position(), 10u);
    const CByteReadError e = errorOf([&] { r.cstring(); }); // "y" has no zero byte
    EXPECT_STREQ(e.what(), "string without an ending zero byte at byte 10");
    EXPECT_EQ(r.position(), 10u);
    // Only the "y" is left, and a fixed field must be there in full.
    EXPECT_EQ(errorOf([&] { r.fixedString(3); }).position(), 10u);
    // Unlike cstring, a fixed field needs no zero byte; its length ends the text.
    EXPECT_EQ(r.fixedString(1), "y");

    // A default-constructed reader has no bytes: even an empty C string fails for want of its zero
    // byte, while a field of length 0 succeeds.
    CByteReader empty;
    EXPECT_EQ(errorOf([&] { empty.cstring(); }).position(), 0u);
    EXPECT_EQ(empty.fixedString(0), "");
}

TEST(ByteReader, SeekSkipAlignAndAtStayInsideTheBytes)
{
    const Bytes bytes(10, 7);
    CByteReader r(bytes);
    // The end itself is a valid position; only what lies beyond it is refused.
    r.seek(10);
    EXPECT_TRUE(r.atEnd());
    // The error carries the reader's current position, 10, while the refused target 11 appears in
    // the text.
    EXPECT_STREQ(errorOf([&] { r.seek(11); }).what(), "position 11 is past the end (10 bytes) at byte 10");
    r.seek(1);
    r.align(4); // to 4, counted from the start
    EXPECT_EQ(r.position(), 4u);
    r.align(4);
    EXPECT_EQ(r.position(), 4u);
    // Multiples 0 and 1 ask for no alignment, so the position stays.
    r.align(0);
    r.align(1);
    EXPECT_EQ(r.position(), 4u);
    // skip returns the position it started from, 4, and leaves the reader at 9.
    EXPECT_EQ(r.skip(5), 4u);
    // From 9 the next multiple of 4 is 12, which is 3 bytes away with 1 left.
    EXPECT_EQ(errorOf([&] { r.align(4); }).message(), "3 bytes needed, 1 byte left");
    EXPECT_EQ(r.position(), 9u);
    // at gives a second reader at that position and does not move this one.
    EXPECT_EQ(r.at(2).position(), 2u);
    EXPECT_EQ(r.position(), 9u);
    EXPECT_EQ(errorOf([&] { r.at(12); }).position(), 9u);
    EXPECT_EQ(r.bytes(1).size(), 1u);
    // The reader is now at the end, where a request for no bytes still succeeds.
    EXPECT_EQ(r.bytes(0).size(), 0u);
    EXPECT_EQ(errorOf([&] { r.bytes(1); }).position(), 10u);
}

TEST(ByteReader, SubReadersCountFromTheirStartAndReportPositionsInTheWhole)
{
    Bytes bytes = {0, 0, 0, 0, 1, 2, 3, 0, 0, 0, 9};
    CByteReader outer(bytes);
    outer.skip(4);
    // Covers bytes 4 to 9 of the whole and moves the outer reader past them to 10.
    CByteReader chunk = outer.sub(6);
    EXPECT_EQ(outer.position(), 10u);
    EXPECT_EQ(chunk.size(), 6u);
    EXPECT_EQ(chunk.u8(), 1);
    // Alignment counts from the chunk's own start: from 1 to 4, which is byte 8 of the whole.
    chunk.align(4);
    EXPECT_EQ(chunk.position(), 4u);
    EXPECT_EQ(chunk.remaining(), 2u);
    const CByteReadError e = errorOf([&] { chunk.u32(); });
    EXPECT_EQ(e.position(), 8u); // 4 + 4
    // The position given is the chunk's own, and 4 + 1 is reported.
    const CByteReadError own = errorOf([&] { chunk.failAt(1, "bad kind"); });
    EXPECT_STREQ(own.what(), "bad kind at byte 5");
    // One byte is left in the outer reader, so a part of 2 fails and leaves it able to read that
    // byte.
    EXPECT_EQ(errorOf([&] { outer.sub(2); }).position(), 10u);
    EXPECT_EQ(outer.u8(), 9);
}

namespace {

// A format's own exception: the kind of fault and the figures are kept, the wording is its own.
struct CFormatError : std::runtime_error {
    CFormatError(const std::string& what, size_t at, ByteFault fault) : std::runtime_error(what), at(at), fault(fault)
    {
    }
    size_t at;
    ByteFault fault;
};

// `context` is the pointer given to onFail, here the test's counter.
void throwFormatError(void* context, const CByteFailure& f)
{
    // Counted before the throw, since nothing after it would run.
    ++*static_cast<int*>(context);
    switch (f.fault) {
    case ByteFault::Truncated:
        throw CFormatError("file ends inside a field", f.position, f.fault);
    case ByteFault::ArrayTooLong:
        throw CFormatError("array of " + std::to_string(f.count) + " elements runs past the end", f.position, f.fault);
    // Faults without wording of their own keep the reader's message, which does not yet contain
    // the position.
    default:
        throw CFormatError(f.message, f.position, f.fault);
    }
}

void returnWithoutThrowing(void*, const CByteFailure&) {}

} // namespace

TEST(ByteReader, AFailHandlerRaisesTheFormatsOwnExceptionAndSubReadersKeepIt)
{
    const Bytes bytes = {1, 2, 3, 4, 5, 6};
    int calls = 0;
    CByteReader r(bytes);
    r.onFail(&throwFormatError, &calls);
    r.skip(3);
    // The cases on `r` share one reader and rely on a failed read leaving it at 3, with 3 bytes to
    // go.
    struct Case {
        const char* name;
        std::function<void()> read;
        ByteFault fault;
        const char* message;
        size_t position;
    };
    // The handler is set on the parent before the part is taken, so the last case can only pass if
    // sub hands it on.
    CByteReader sub = CByteReader(bytes).onFail(&throwFormatError, &calls);
    sub.skip(1);
    // The part starts at byte 1 of the whole and holds 4 bytes, so a u64 fails there and must be
    // reported at 1, not 0.
    sub = sub.sub(4);
    const Case cases[] = {
        {"truncated", [&] { r.u32(); }, ByteFault::Truncated, "file ends inside a field", 3},
        {"array", [&] { r.skipArray(7, 1); }, ByteFault::ArrayTooLong, "array of 7 elements runs past the end", 3},
        {"own complaint", [&] { r.fail("bad tag"); }, ByteFault::Format, "bad tag", 3},
        {"string", [&] { r.cstring(); }, ByteFault::StringWithoutEnd, "string without an ending zero byte", 3},
        {"sub-reader", [&] { sub.u64(); }, ByteFault::Truncated, "file ends inside a field", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.read();
            // Reached only when the read threw nothing, which would otherwise pass unnoticed.
            ADD_FAILURE() << "no exception";
        } catch (const CFormatError& e) {
            EXPECT_EQ(e.fault, c.fault);
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_EQ(e.at, c.position);
        }
    }
    // Five failing cases, one handler call for each.
    EXPECT_EQ(calls, 5);

    // A handler that returns does not let the read go on.
    CByteReader lax(bytes);
    lax.onFail(&returnWithoutThrowing);
    // When the handler returns, the reader throws its own CByteReadError, which errorOf catches.
    EXPECT_EQ(errorOf([&] { lax.skip(7); }).message(), "7 bytes needed, 6 bytes left");
    EXPECT_EQ(lax.position(), 0u);
}
