/*
 * Checks the stream filters against hand-worked bytes and by round trips. Since the decoders have
 * no matching LZW encoder or predictor to call, the helpers here produce such data independently,
 * and the tests expect the decoders to give the original back. Calls go through decode() and
 * encode(), which copy the returned block into a CFiltered and free it, so that tests compare
 * plain vectors. Other tests drive the LZW and predictor streams directly. Malformed input is
 * expected either to keep the bytes decoded before the fault or, when there are none, to give null
 * with length 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Random.h"
#include "engine/pdf/PDFFilterStreams.h"
#include "engine/pdf/PDFFilters.h"
#include "engine/pdf/PDFObject.h"

namespace Tk3D {
namespace {

using CBytes = std::vector<uint8_t>;

CBytes bytesOf(std::string_view text)
{
    return CBytes(text.begin(), text.end());
}

// What a filter call gave: the bytes (empty for null) and whether the result was null.
struct CFiltered {
    bool null = true;
    uint32_t length = 0;
    CBytes bytes;
};

// Takes ownership of the block: it is released with std::free on return, after its bytes have been
// copied out.
CFiltered filtered(uint8_t* block, uint32_t length)
{
    std::unique_ptr<uint8_t, decltype(&std::free)> owned(block, &std::free);
    CFiltered result;
    result.null = block == nullptr;
    result.length = length;
    if (block)
        result.bytes.assign(block, block + length);
    return result;
}

// The input is copied into a block of its exact size, so that the sanitizer sees any read past it.
CFiltered decode(const CBytes& input, uint32_t kind, const CPDFDictionary* parameters = nullptr)
{
    // An empty input still gets one byte, so the filter sees a valid pointer with length 0; the
    // null pointer has its own test.
    const auto exact = std::make_unique<uint8_t[]>(input.size() + (input.empty() ? 1 : 0));
    if (!input.empty())
        std::memcpy(exact.get(), input.data(), input.size());
    // Goes in as the input's size and comes back as the result's, so it must be read after the
    // call.
    uint32_t length = uint32_t(input.size());
    uint8_t* block = decodePDFStreamFilter(exact.get(), length, kind, parameters);
    return filtered(block, length);
}

CFiltered encode(const CBytes& input, uint32_t kind)
{
    uint32_t length = uint32_t(input.size());
    uint8_t* block = encodePDFStreamFilter(input.data(), length, kind);
    return filtered(block, length);
}

// Checks both signs of an empty result, since a filter must report null and length 0 together.
void expectNull(const CFiltered& result)
{
    EXPECT_TRUE(result.null);
    EXPECT_EQ(result.length, 0u);
}

// LZW codes packed most significant bit first, as the filter reads them.
class CCodeWriter {
public:
    // Appends the low `width` bits of the code, highest first, starting a zero byte whenever the
    // last one is full. Code 256 at width 9 gives 0x80 and then a 0 as the top bit of the next
    // byte.
    void put(uint32_t code, uint32_t width)
    {
        for (uint32_t bit = width; bit-- > 0;) {
            if (m_used % 8 == 0)
                m_bytes.push_back(0);
            m_bytes.back() |= uint8_t((code >> bit & 1) << (7 - m_used % 8));
            ++m_used;
        }
    }
    CBytes bytes() const { return m_bytes; }

private:
    CBytes m_bytes;
    uint32_t m_used = 0;
};

// Suits only short sequences, as the width stays 9 however many entries the decoder adds.
CBytes nineBitCodes(std::initializer_list<uint32_t> codes)
{
    CCodeWriter writer;
    for (uint32_t code : codes)
        writer.put(code, 9);
    return writer.bytes();
}

// A plain LZW encoder for the tests: a clear code first, a clear code again before the table
// fills, the end code last; code widths follow the decoder's (which adds each entry one code
// later than the encoder does).
CBytes encodeLZW(const CBytes& data, int earlyChange)
{
    CCodeWriter out;
    std::map<std::string, uint32_t> table;
    uint32_t next = 258;
    // The decoder is one entry behind, hence `next - 1`. With early change 1 the width becomes 10
    // when `next` reaches 512, with 0 when it reaches 513.
    const auto width = [&] {
        const int reach = int(next) - 1 + earlyChange;
        return reach >= 2048 ? 12u : reach >= 1024 ? 11u : reach >= 512 ? 10u : 9u;
    };
    // Single bytes are their own codes and are never put in the table, which holds longer
    // sequences from 258 on.
    const auto codeOf = [&](const std::string& s) { return s.size() == 1 ? uint8_t(s[0]) : table.at(s); };
    out.put(256, 9);
    std::string current;
    for (uint8_t byte : data) {
        const std::string longer = current + char(byte);
        // Keeps extending the sequence while the table knows it; otherwise the known part is
        // written and the longer one becomes a new entry.
        if (current.empty() || longer.size() == 1 || table.count(longer)) {
            current = longer;
            continue;
        }
        out.put(codeOf(current), width());
        table[longer] = next++;
        // Resetting at 4000 stays clear of the 4096 codes that 12 bits can express. The clear code
        // must be written before `next` is reset, because the decoder still reads it at the old
        // width.
        if (next == 4000) {
            out.put(256, width());
            table.clear();
            next = 258;
        }
        // The byte that broke the match has not been written yet, so it starts the next sequence,
        // even after a reset.
        current = std::string(1, char(byte));
    }
    if (!current.empty())
        out.put(codeOf(current), width());
    out.put(257, width());
    return out.bytes();
}

// Random bytes that often repeat one of the last eight, so that LZW finds sequences.
CBytes compressibleBytes(size_t size, uint32_t seed)
{
    // Seeding on each call makes the bytes depend on size and seed alone, so a failure can be
    // repeated.
    seedRandom(seed);
    CBytes bytes(size);
    // After the first nine bytes, three in four on average copy one of the previous eight; the `i
    // > 8` test keeps the index inside the vector.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = i > 8 && nextRandom() % 4 ? bytes[i - 1 - nextRandom() % 8] : uint8_t(nextRandom());
    return bytes;
}

// Decode parameters as a dictionary of numbers.
struct CParameters {
    // Must stay ahead of `dictionary`, whose initializer already uses the store.
    CPDFObjectStore store;
    CPDFDictionary* dictionary = store.make<CPDFDictionary>();
    CParameters(const std::vector<std::pair<const char16_t*, double>>& values)
    {
        for (const auto& [key, value] : values)
            dictionary->set(key, store.make<CPDFNumber>(value));
    }
};

// Run-length.

TEST(PDFRunLength, EncodesRepeatAndLiteralRuns)
{
    // A repeat of n bytes is written as 257 - n and the byte, a literal run as n - 1 and its
    // bytes, and 128 ends the data. Three sevens thus give 254, 7.
    EXPECT_EQ(encode({7, 7, 7}, kPDFFilterRunLength).bytes, (CBytes{254, 7, 128}));
    EXPECT_EQ(encode({7}, kPDFFilterRunLength).bytes, (CBytes{0, 7, 128}));
    EXPECT_EQ(encode({1, 2, 3}, kPDFFilterRunLength).bytes, (CBytes{2, 1, 2, 3, 128}));
    EXPECT_EQ(encode({1, 2, 2, 2}, kPDFFilterRunLength).bytes, (CBytes{0, 1, 254, 2, 128}));
    // A repeat holds at most 128 bytes, so 130 nines split into 128 (length byte 129) and 2
    // (length byte 255).
    EXPECT_EQ(encode(CBytes(130, 9), kPDFFilterRunLength).bytes, (CBytes{129, 9, 255, 9, 128}));
}

TEST(PDFRunLength, RoundTripsAnyBytes)
{
    // 127, 128 and 129 lie around the longest run one length byte can describe.
    for (size_t size : {1u, 2u, 127u, 128u, 129u, 300u, 5000u}) {
        CBytes data = compressibleBytes(size, uint32_t(size));
        for (size_t i = 0; i < size / 3; ++i)
            data[i] = uint8_t(i); // a long literal stretch
        const CFiltered encoded = encode(data, kPDFFilterRunLength);
        ASSERT_FALSE(encoded.null);
        EXPECT_EQ(encoded.bytes.back(), 128);
        EXPECT_EQ(decode(encoded.bytes, kPDFFilterRunLength).bytes, data) << size;
    }
}

TEST(PDFRunLength, DecodesUpToTheEndMarkOrTheEndOfTheData)
{
    // The 2 copies three bytes, 255 repeats 'x' twice, and 128 stops the decoder before the last
    // two bytes.
    EXPECT_EQ(decode({2, 'a', 'b', 'c', 255, 'x', 128, 0, 'y'}, kPDFFilterRunLength).bytes, bytesOf("abcxx"));
    EXPECT_EQ(decode({4, 'a', 'b'}, kPDFFilterRunLength).bytes, bytesOf("ab")); // literal cut short
    EXPECT_EQ(decode({0, 'a', 200}, kPDFFilterRunLength).bytes, bytesOf("a"));  // repeat without its byte
    expectNull(decode({128, 0, 'a'}, kPDFFilterRunLength));
    expectNull(decode({130}, kPDFFilterRunLength));
}

// ASCII85.

TEST(PDFASCII85, DecodesGroupsZerosAndTheLastShortGroup)
{
    struct CCase {
        const char* text;
        CBytes bytes;
    };
    // A group of n characters gives n - 1 bytes, so "@:E^" makes three. Line breaks inside a group
    // are skipped, but a space ends the data: "87cUR D_*#T" stops after "Hell". "s8W-!" is the
    // largest value that fits in 32 bits.
    const CCase cases[] = {
        {"z", {0, 0, 0, 0}},
        {"!!!!!", {0, 0, 0, 0}},
        {"@:E^", bytesOf("abc")},
        {"@:E^~>", bytesOf("abc")},
        {"87cURD_*#TDfTZ)~>", bytesOf("Hello, world")},
        {"87cU\r\nRD_*#\nTDfTZ)", bytesOf("Hello, world")},
        {"z!!!!!@:E^", {0, 0, 0, 0, 0, 0, 0, 0, 'a', 'b', 'c'}},
        {"87cUR@", bytesOf("Hell")},       // one character left over is ignored
        {"87cURD_z!!!", bytesOf("Hello")}, // 'z' inside a group ends the data; "D_" gives one byte
        {"87cUR D_*#T", bytesOf("Hell")},
        {"s8W-!", {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const CCase& c : cases)
        EXPECT_EQ(decode(bytesOf(c.text), kPDFFilterASCII85).bytes, c.bytes) << c.text;
}

TEST(PDFASCII85, AGroupAboveThirtyTwoBitsEndsTheData)
{
    // Each 'u' is the digit 84, so five of them make 85^5 - 1 = 4437053124, above the 32-bit
    // maximum of 4294967295.
    expectNull(decode(bytesOf("uuuuu"), kPDFFilterASCII85));
    expectNull(decode(bytesOf("s8W-\""), kPDFFilterASCII85)); // 2^32 exactly
    // The group before the bad one is kept, while the valid one after it is not reached.
    EXPECT_EQ(decode(bytesOf("!!!!!uuuuu!!!!!"), kPDFFilterASCII85).bytes, (CBytes{0, 0, 0, 0}));
    expectNull(decode(bytesOf("~>"), kPDFFilterASCII85));
    expectNull(decode(bytesOf("!"), kPDFFilterASCII85));
}

TEST(PDFASCII85, GroupDecoderChecksItsArguments)
{
    uint8_t out[4] = {9, 9, 9, 9};
    EXPECT_EQ(decodeASCII85Group("@:E^", out, 4), 3u);
    EXPECT_EQ(std::string(out, out + 3), "abc");
    // Two characters are the shortest group accepted, giving one byte.
    EXPECT_EQ(decodeASCII85Group("!!", out, 2), 1u);
    EXPECT_EQ(out[0], 0);
    // Refilled with 9 so that the last check can tell whether a refused group wrote anything.
    std::memset(out, 9, sizeof out);
    // The refusals are, in turn: too many characters, too few, a character outside the alphabet,
    // and two values above 32 bits.
    EXPECT_EQ(decodeASCII85Group("!!!!!!", out, 6), 0u);
    EXPECT_EQ(decodeASCII85Group("!", out, 1), 0u);
    EXPECT_EQ(decodeASCII85Group("!! !!", out, 5), 0u);
    EXPECT_EQ(decodeASCII85Group("uuuuu", out, 5), 0u);
    EXPECT_EQ(decodeASCII85Group("uu", out, 2), 0u); // completed with 'u' it overflows
    EXPECT_EQ(out[0], 9) << "nothing is written for a refused group";
}

// Hexadecimal.

TEST(PDFHexFilter, DecodesDigitPairs)
{
    struct CCase {
        const char* text;
        CBytes bytes;
    };
    // A last single digit is completed with 0, so "7F4" ends in 0x40. Line breaks are skipped,
    // whereas a space or '>' ends the data, which is why "4 1" gives only 0x40. Letters that are
    // no hexadecimal digits count as 0.
    const CCase cases[] = {
        {"7F4", {0x7F, 0x40}},
        {"7f4>", {0x7F, 0x40}},
        {"41\r\n42>43", {0x41, 0x42}},
        {"4 1", {0x40}},
        {"zG", {0x00}},
        {"a1Zz9", {0xA1, 0x00, 0x90}},
        {"0123456789abcdefABCDEF", {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xAB, 0xCD, 0xEF}},
    };
    for (const CCase& c : cases)
        EXPECT_EQ(decode(bytesOf(c.text), kPDFFilterHex).bytes, c.bytes) << c.text;
    expectNull(decode(bytesOf(">41"), kPDFFilterHex));
}

// LZW.

TEST(PDFLZW, DecodesHandMadeCodes)
{
    const CBytes clearAbcEnd = nineBitCodes({256, 'a', 'b', 'c', 257});
    // Either early change must give the same result here, because so few entries never widen the
    // codes beyond 9 bits.
    for (double early : {0.0, 1.0}) {
        CParameters parameters({{u"EarlyChange", early}});
        EXPECT_EQ(decode(clearAbcEnd, kPDFFilterLZW, parameters.dictionary).bytes, bytesOf("abc")) << early;
    }
    // Works without parameters too, when the filter falls back on its defaults.
    EXPECT_EQ(decode(clearAbcEnd, kPDFFilterLZW).bytes, bytesOf("abc"));
    // 258 is being defined when it comes: "a" and its own first byte.
    EXPECT_EQ(decode(nineBitCodes({256, 'a', 258, 259, 257}), kPDFFilterLZW).bytes, bytesOf("aaaaaa"));
    // The table is ready without a leading clear code: 'a' and 'b' define 258 as "ab", which the
    // third code repeats.
    EXPECT_EQ(decode(nineBitCodes({'a', 'b', 258, 257}), kPDFFilterLZW).bytes, bytesOf("abab"));
    // Clear codes in a row, a clear code between sequences, the end of the data without 257.
    EXPECT_EQ(decode(nineBitCodes({256, 256, 'x', 256, 'y', 'z'}), kPDFFilterLZW).bytes, bytesOf("xyz"));
    EXPECT_EQ(decode(nineBitCodes({'x', 257, 'y'}), kPDFFilterLZW).bytes, bytesOf("x"));
}

TEST(PDFLZW, CodesPastTheTableEndTheData)
{
    EXPECT_EQ(decode(nineBitCodes({256, 'a', 'b', 300, 'c', 257}), kPDFFilterLZW).bytes, bytesOf("ab"));
    // At this point 258 is "ab" and 259 is the entry being defined, so 260 is the lowest code that
    // must be refused.
    EXPECT_EQ(decode(nineBitCodes({256, 'a', 'b', 260, 'c', 257}), kPDFFilterLZW).bytes, bytesOf("ab"));
    // Right after a clear code there is no previous sequence from which 258 could be built.
    expectNull(decode(nineBitCodes({256, 258, 'a', 257}), kPDFFilterLZW)); // nothing to repeat yet
    expectNull(decode(nineBitCodes({256, 511}), kPDFFilterLZW));
    expectNull(decode(nineBitCodes({257, 'a'}), kPDFFilterLZW));
    expectNull(decode({0xFF}, kPDFFilterLZW)); // less than one code
}

TEST(PDFLZW, RoundTripsAcrossWidthsAndTableResetsWithEitherEarlyChange)
{
    for (int early : {0, 1}) {
        for (size_t size : {1u, 600u, 3000u, 40000u}) {
            const CBytes data = compressibleBytes(size, uint32_t(size + early));
            CParameters parameters({{u"EarlyChange", double(early)}});
            EXPECT_EQ(decode(encodeLZW(data, early), kPDFFilterLZW, parameters.dictionary).bytes, data)
                << "early change " << early << ", " << size << " bytes";
        }
    }
    // The wrong early change goes astray once the width grows.
    const CBytes data = compressibleBytes(3000, 1);
    // With early change 0 the decoder takes one more 9-bit code after the encoder has moved to 10
    // bits, and from there on it reads shifted bits.
    CParameters late({{u"EarlyChange", 0}});
    EXPECT_NE(decode(encodeLZW(data, 1), kPDFFilterLZW, late.dictionary).bytes, data);
}

TEST(PDFLZW, AFullTableStartsAfreshBeforeTheNextCode)
{
    // No clear code: 3840 codes fill the table up to code 4096, the next code (read 12 bits wide)
    // is the first of a new table, and the codes after it are 9 bits wide again.
    CCodeWriter codes;
    codes.put('a', 9);
    // `next` is the entry the decoder is about to define, and `next + 1` applies the default early
    // change of 1. The first code defines nothing, so it is written before the loop; the 3839
    // codes here bring the total to 3840.
    for (uint32_t next = 258; next <= 4096; ++next) {
        const uint32_t reach = next + 1;
        codes.put('a', reach >= 2048 ? 12 : reach >= 1024 ? 11 : reach >= 512 ? 10 : 9);
    }
    codes.put('b', 12);
    codes.put('c', 9);
    // In the new table 'b' and 'c' have defined 258 as "bc", so the output ends in "bcbc". Had the
    // old table survived, 258 would still be "aa".
    codes.put(258, 9);
    codes.put(257, 9);
    CBytes expected(3840, 'a');
    for (const char c : std::string("bcbc"))
        expected.push_back(uint8_t(c));
    EXPECT_EQ(decode(codes.bytes(), kPDFFilterLZW).bytes, expected);
}

TEST(PDFLZW, StreamReadsByteByByteAndStaysEnded)
{
    const CBytes codes = nineBitCodes({256, 'h', 'i', 257, 'x'});
    CLZWStream stream(codes.data(), uint32_t(codes.size()));
    EXPECT_EQ(stream.nextByte(), 'h');
    EXPECT_EQ(stream.nextByte(), 'i');
    // The end code is remembered: the 'x' behind it is not delivered, by nextByte() or by
    // readAll().
    EXPECT_EQ(stream.nextByte(), -1);
    EXPECT_EQ(stream.nextByte(), -1);
    EXPECT_TRUE(stream.readAll().empty());
}

// Predictors.

// PNG rows of `rowLength` bytes, each predicted with `algorithm` (0 to 4) and led by its byte.
CBytes predictPNG(const CBytes& data, uint32_t rowLength, uint32_t pixelBytes, uint8_t algorithm)
{
    CBytes out;
    for (size_t start = 0; start < data.size(); start += rowLength) {
        out.push_back(algorithm);
        // The last row may be shorter than the others and still gets its algorithm byte.
        for (size_t i = start; i < std::min(data.size(), start + rowLength); ++i) {
            // "Left" is the same byte of the previous pixel, `pixelBytes` back. Neighbours outside
            // the image count as 0, in the first pixel and the first row alike.
            const int left = i - start >= pixelBytes ? data[i - pixelBytes] : 0;
            const int above = start ? data[i - rowLength] : 0;
            const int upperLeft = start && i - start >= pixelBytes ? data[i - rowLength - pixelBytes] : 0;
            int prediction = 0;
            if (algorithm == 1)
                prediction = left;
            else if (algorithm == 2)
                prediction = above;
            else if (algorithm == 3)
                prediction = (left + above) / 2;
            else if (algorithm == 4) {
                // The neighbour closest to left + above - upperLeft wins, ties going to left and
                // then to above. With left 10, above 20 and upper left 15 the estimate is 15, so
                // upperLeft is taken.
                const int p = left + above - upperLeft;
                const int a = std::abs(p - left), b = std::abs(p - above), c = std::abs(p - upperLeft);
                prediction = a <= b && a <= c ? left : b <= c ? above : upperLeft;
            }
            // Differences wrap modulo 256, and the decoder's addition wraps back.
            out.push_back(uint8_t(data[i] - prediction));
        }
    }
    return out;
}

// TIFF horizontal differencing of whole rows of `columns` pixels.
CBytes predictTIFF(const CBytes& data, uint32_t columns, uint32_t colors, uint32_t bits)
{
    // Rows start on a byte boundary, so the bit count is rounded up.
    const uint32_t rowLength = (columns * colors * bits + 7) / 8;
    CBytes out = data;
    const auto get = [&](const CBytes& bytes, size_t row, uint32_t k) {
        const uint8_t* p = bytes.data() + row * rowLength;
        if (bits == 16)
            return uint32_t(p[2 * k] << 8 | p[2 * k + 1]);
        // Samples of 1, 2, 4 or 8 bits never cross a byte, and the first lies in the highest bits.
        // At 4 bits, sample 1 has shift 0 and is the low half of byte 0.
        return uint32_t(p[k * bits / 8] >> (8 - bits - k * bits % 8) & ((1u << bits) - 1));
    };
    const auto set = [&](size_t row, uint32_t k, uint32_t v) {
        uint8_t* p = out.data() + row * rowLength;
        if (bits == 16) {
            p[2 * k] = uint8_t(v >> 8);
            p[2 * k + 1] = uint8_t(v);
            return;
        }
        // Only the sample's own bits are replaced, which leaves its neighbours and the row's
        // padding untouched.
        const uint32_t shift = 8 - bits - k * bits % 8, mask = (1u << bits) - 1;
        p[k * bits / 8] = uint8_t((p[k * bits / 8] & ~(mask << shift)) | (v & mask) << shift);
    };
    // The first pixel of a row has no left neighbour and stays as it is. Differences are taken
    // from `data`, not from `out`, whose earlier samples have already been changed.
    for (size_t row = 0; row < data.size() / rowLength; ++row)
        for (uint32_t k = colors; k < columns * colors; ++k)
            set(row, k, get(data, row, k) - get(data, row, k - colors));
    return out;
}

CBytes unpredict(const CBytes& data, const CPredictorParameters& parameters)
{
    CPredictorStream stream(data.data(), uint32_t(data.size()), parameters);
    // A refused set of parameters would also read as empty, so validity is checked apart from the
    // bytes.
    EXPECT_TRUE(stream.valid());
    return stream.readAll();
}

TEST(PDFPredictor, UpOnTheFirstRowAddsZero)
{
    // The first row gives 5, 7 as stored; the second adds 1, 1 to it and gives 6, 8.
    EXPECT_EQ(unpredict({2, 5, 7, 2, 1, 1}, {12, 2, 1, 8}), (CBytes{5, 7, 6, 8}));
    EXPECT_EQ(unpredict({2, 5, 7, 2, 1, 1}, {10, 2, 1, 8}), (CBytes{5, 7, 6, 8})) << "the row's byte decides";
}

TEST(PDFPredictor, UndoesEveryPNGAlgorithm)
{
    struct CLayout {
        int32_t columns, colors, bits;
    };
    // Covers pixels of several bytes and pixels smaller than one. For the latter `pixelBytes`
    // rounds up to 1, so the left neighbour is simply the previous byte.
    for (const CLayout layout : {CLayout{7, 3, 8}, CLayout{5, 1, 16}, CLayout{13, 1, 1}, CLayout{3, 2, 4}}) {
        const uint32_t rowLength = uint32_t(layout.columns * layout.colors * layout.bits + 7) / 8;
        const uint32_t pixelBytes = uint32_t(layout.colors * layout.bits + 7) / 8;
        const CBytes data = compressibleBytes(rowLength * 6, rowLength);
        for (uint8_t algorithm = 0; algorithm <= 4; ++algorithm) {
            const CBytes predicted = predictPNG(data, rowLength, pixelBytes, algorithm);
            EXPECT_EQ(unpredict(predicted, {15, layout.columns, layout.colors, layout.bits}), data)
                << "algorithm " << int(algorithm) << ", " << layout.columns << "x" << layout.colors << "x"
                << layout.bits;
        }
    }
}

TEST(PDFPredictor, UndoesTIFFDifferencingAtEveryDepth)
{
    for (int32_t bits : {1, 2, 4, 8, 16}) {
        for (int32_t colors : {1, 3}) {
            // Eleven columns leave padding bits at the depths below 8, for instance 5 of them in a
            // row of 11 one-bit samples.
            const int32_t columns = 11;
            const uint32_t rowLength = uint32_t(columns * colors * bits + 7) / 8;
            CBytes data = compressibleBytes(rowLength * 4, uint32_t(bits * 10 + colors));
            const CBytes predicted = predictTIFF(data, columns, colors, uint32_t(bits));
            // The padding bits at the end of a row are kept as they are.
            EXPECT_EQ(unpredict(predicted, {2, columns, colors, bits}), data) << bits << " bits, " << colors;
        }
    }
    // The stored samples 1, 0, 1, 1 add up without carry to 1, 1, 0, 1.
    EXPECT_EQ(unpredict({0b10110000}, {2, 4, 1, 1}), (CBytes{0b11010000})) << "1-bit samples: exclusive-or";
}

TEST(PDFPredictor, RowCutShortKeepsItsBytes)
{
    // The first row sums to 1, 2, 3; the second has its algorithm byte but a single data byte,
    // which is still delivered.
    EXPECT_EQ(unpredict({1, 1, 1, 1, 1, 2}, {11, 3, 1, 8}), (CBytes{1, 2, 3, 2}));
    EXPECT_EQ(unpredict({1, 1, 1, 1, 1}, {2, 3, 1, 8}), (CBytes{1, 2, 3, 1, 2}));
    EXPECT_EQ(unpredict({0, 1, 2, 3, 0}, {10, 3, 1, 8}), (CBytes{1, 2, 3})) << "a row byte with no row";
}

TEST(PDFPredictor, AppliesAfterLZWAndOverFlateNothingIsDecoded)
{
    const CBytes data = compressibleBytes(4 * 30, 3);
    const CBytes predicted = predictPNG(data, 30, 3, 4);
    // Ten columns of three colors at the default 8 bits give the 30-byte rows used for predicting.
    // EarlyChange is left out, so the encoder's 1 has to match the default.
    CParameters parameters({{u"Predictor", 15}, {u"Columns", 10}, {u"Colors", 3}});
    EXPECT_EQ(decode(encodeLZW(predicted, 1), kPDFFilterLZW, parameters.dictionary).bytes, data);
    expectNull(decode(predicted, kPDFFilterFlate, parameters.dictionary));
    expectNull(decode(predicted, kPDFFilterFlate));
    // Only LZW data is un-predicted.
    EXPECT_EQ(decode(bytesOf("41"), kPDFFilterHex, parameters.dictionary).bytes, bytesOf("A"));
}

TEST(PDFPredictor, AbsurdParametersAreRefused)
{
    const double big = 2147483647.0;
    // Each set must be refused by itself. They cover zero and negative values, unsupported depths,
    // a row size too large for 64-bit arithmetic, and numbers outside the range of 32-bit
    // integers.
    const std::vector<std::vector<std::pair<const char16_t*, double>>> refused = {
        {{u"Columns", 0}},
        {{u"Columns", -4}},
        {{u"Colors", 0}},
        {{u"BitsPerComponent", 0}},
        {{u"BitsPerComponent", 3}},
        {{u"BitsPerComponent", 32}},
        {{u"BitsPerComponent", -8}},
        {{u"Columns", big}, {u"Colors", big}, {u"BitsPerComponent", 16}},
        {{u"Columns", 1e300}},
        {{u"Colors", -1e300}},
        {{u"Columns", 65}}, // a row longer than all the data
        {{u"Columns", std::numeric_limits<double>::infinity()}},
    };
    const CBytes data = compressibleBytes(64, 9);
    for (const auto& values : refused) {
        CParameters parameters(values);
        // Tried with a PNG and then a TIFF predictor, since both depend on the same row size. A
        // refusal gives null, not the LZW output left un-predicted.
        parameters.dictionary->set(u"Predictor", parameters.store.make<CPDFNumber>(12));
        expectNull(decode(encodeLZW(data, 1), kPDFFilterLZW, parameters.dictionary));
        parameters.dictionary->set(u"Predictor", parameters.store.make<CPDFNumber>(2));
        expectNull(decode(encodeLZW(data, 1), kPDFFilterLZW, parameters.dictionary));
    }
    // The largest row the data can fill is taken; a value that is no number keeps its default.
    CParameters whole({{u"Predictor", 2}, {u"Columns", 64}});
    EXPECT_FALSE(decode(encodeLZW(data, 1), kPDFFilterLZW, whole.dictionary).null);
    CParameters notANumber({{u"Predictor", 2}, {u"Columns", std::nan("")}});
    EXPECT_FALSE(decode(encodeLZW(data, 1), kPDFFilterLZW, notANumber.dictionary).null);
}

// Every kind.

TEST(PDFFilters, UnsupportedKindsAndNoDataGiveNull)
{
    // Valid hexadecimal text, so that a null result comes from the kind and not from the data.
    const CBytes data = bytesOf("41");
    for (uint32_t kind : {0u, 2u, 6u, 99u})
        expectNull(decode(data, kind));
    for (uint32_t kind : {1u, 2u, 3u, 4u, 5u}) {
        expectNull(decode({}, kind));
        // Starts at a nonzero value to show that the call itself resets it to 0.
        uint32_t length = 5;
        EXPECT_EQ(decodePDFStreamFilter(nullptr, length, kind, nullptr), nullptr);
        EXPECT_EQ(length, 0u);
    }
    for (uint32_t kind : {0u, 2u, 3u, 4u, 5u})
        expectNull(encode(data, kind));
    // Nothing to encode gives null, not a lone end mark.
    expectNull(encode({}, kPDFFilterRunLength));
}

} // namespace
} // namespace Tk3D
