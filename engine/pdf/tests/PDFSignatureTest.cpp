/*
 * Checks the text of hex strings and of a signature dictionary, and the output positions the
 * dictionary records for its ByteRange and Contents values. Each test writes into a memory stream,
 * turns the bytes into a string and compares the recorded positions with a search in that string.
 * The fixture keeps the dictionary in its own store, while the Contents value comes from a store
 * of the test that is declared first and so outlives it.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/pdf/MemoryStream.h"
#include "engine/pdf/PDFSignature.h"

namespace Tk3D {
namespace {

// Built from pointer and size, so that zero bytes in the output do not cut the text short.
std::string textOf(const CMemoryStream& out)
{
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

std::string writtenText(const CPDFObject& object)
{
    CMemoryStream out;
    object.write(&out, 0, 0, 0, 0);
    return textOf(out);
}

TEST(PDFHexString, WritesUpperCaseDigitPairs)
{
    // The explicit length 4 is needed because the first byte is zero. The letter z is byte 7A.
    EXPECT_EQ(writtenText(CPDFHexString(std::string_view("\x00\xFFz\x0a", 4))), "<00FF7A0A>");
    EXPECT_EQ(writtenText(CPDFHexString()), "<>");
    EXPECT_EQ(writtenText(CPDFSignatureString(std::string(3, '\0'))), "<000000>");
    EXPECT_EQ(writtenText(CPDFSignatureString(u"ab")), "<6162>");
    // Still strings: other writers put no space before them, and they compare by their bytes.
    const CPDFHexString hex(std::string_view("ab"));
    EXPECT_EQ(hex.type(), kPDFString);
    EXPECT_TRUE(hex.isEqual(&hex));
    EXPECT_TRUE(CPDFString(u"ab").isEqual(&hex));
}

// Builds { /ByteRange [0 0 0 0] /Contents <...> /Type /Sig } with the given Contents value.
struct CSignatureFixture {
    CPDFObjectStore store;
    // Made from the store while the fixture is initialized, so it has to stay declared after it.
    CPDFSignatureDictionary* signature = store.make<CPDFSignatureDictionary>();
    // The contents may be null, for a signature without a usable Contents value.
    explicit CSignatureFixture(CPDFObject* contents)
    {
        auto* range = store.make<CPDFArray>();
        for (int i = 0; i < 4; ++i)
            range->add(store.make<CPDFNumber>(0));
        signature->set(u"ByteRange", range);
        signature->set(u"Contents", contents);
        signature->set(u"Type", store.make<CPDFName>(CPDFSharedText(u"Sig")));
    }
};

TEST(PDFSignatureDictionary, RecordsWhereContentsAndByteRangeStart)
{
    CPDFObjectStore values;
    CSignatureFixture fixture(values.make<CPDFSignatureString>(std::string(4, '\0')));
    CMemoryStream out;
    // Two bytes in front, so that positions counted from the dictionary instead of the stream
    // would be wrong: the array starts at 14 and the hex string at 32.
    out.append("xy", 2);
    fixture.signature->writeSignatureDictionary(&out, 0, 0, 0, 0);
    const std::string text = textOf(out);
    EXPECT_EQ(text, "xy<</ByteRange[0 0 0 0]/Contents<00000000>/Type/Sig>>");
    // The positions are optional and are read only after this check.
    ASSERT_TRUE(fixture.signature->byteRangePosition && fixture.signature->contentsPosition);
    EXPECT_EQ(*fixture.signature->byteRangePosition, text.find("[0 0 0 0]"));
    EXPECT_EQ(*fixture.signature->contentsPosition, text.find("<00000000>"));

    // Written as a numbered object, the positions are those in the whole output.
    fixture.signature->number = 4;
    CMemoryStream document;
    document.append("%PDF\n", 5);
    CPDFOffsets offsets;
    fixture.signature->writeIndirect(&document, offsets, 0, 0, 0, 0);
    const std::string whole = textOf(document);
    EXPECT_EQ(*fixture.signature->contentsPosition, whole.find("<00000000>"));
    EXPECT_EQ(*fixture.signature->byteRangePosition, whole.find('['));
}

TEST(PDFSignatureDictionary, RecordsOnlyAStringContentsAndAnArrayByteRange)
{
    CPDFObjectStore values;
    struct CCase {
        const char* name;
        CPDFObject* contents;
        bool recorded;
    };
    // A reference is not recorded even when it leads to a string, since the dictionary then holds
    // the reference and not the string's own text.
    const CCase cases[] = {
        {"hex string", values.make<CPDFHexString>(std::string_view("\x01", 1)), true},
        {"literal string", values.make<CPDFString>(u"x"), true},
        {"number", values.make<CPDFNumber>(3), false},
        {"name", values.make<CPDFName>(CPDFSharedText(u"Contents")), false},
        {"reference to a string", values.make<CPDFIndirect>(values.make<CPDFString>(u"x")), false},
        {"none", nullptr, false},
    };
    for (const CCase& c : cases) {
        CSignatureFixture fixture(c.contents);
        fixture.signature->contentsPosition = 999; // a write starts afresh
        // Goes through the general write, which has to record the positions just as
        // writeSignatureDictionary does.
        writtenText(*fixture.signature);
        EXPECT_EQ(fixture.signature->contentsPosition.has_value(), c.recorded) << c.name;
        EXPECT_TRUE(fixture.signature->byteRangePosition.has_value()) << c.name;
    }
    // A ByteRange that is not an array is not recorded either.
    CSignatureFixture fixture(values.make<CPDFHexString>());
    fixture.signature->set(u"ByteRange", values.make<CPDFNumber>(1));
    EXPECT_EQ(writtenText(*fixture.signature), "<</ByteRange 1/Contents<>/Type/Sig>>");
    EXPECT_FALSE(fixture.signature->byteRangePosition.has_value());
    EXPECT_TRUE(fixture.signature->contentsPosition.has_value());
}

} // namespace
} // namespace Tk3D
