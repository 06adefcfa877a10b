/*
 * Checks the PDF parser, the text decoder, dictionaries, the object store and structural
 * comparison with small inputs held in memory. The parse table turns each result into a short text
 * with describe, so one expected string covers the kind, value and nesting of an object, and the
 * stream position beside it shows how much input was used. Each parse needs a stream attached to
 * bytes that the test keeps alive, and a store reached through the parse context. References
 * resolve only where a test also gives the context a document stream and a table of offsets;
 * elsewhere their targets stay null.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/pdf/PDFParser.h"
#include "tests/support/CaseName.h"

namespace Tk3D {
namespace {

// Turns UTF-16 text into bytes that a test can compare and print. Code units from 128 up become
// '?', so two different non-ASCII names can look alike here.
std::string narrow(std::u16string_view text)
{
    std::string out;
    for (char16_t c : text)
        out += c < 128 ? char(c) : '?';
    return out;
}

// A compact description of an object for the tables.
std::string describe(const CPDFObject* object)
{
    // "-" means that there is no object, as for empty input or a reference without a target. It
    // differs from "null", which is a parsed null object.
    if (!object)
        return "-";
    char buffer[64];
    switch (object->type()) {
    case kPDFBoolean:
        return CPDFObject::as<CPDFBoolean>(object)->value ? "true" : "false";
    case kPDFNumber:
        // %g keeps six significant digits and drops trailing zeros, so -.5 reads "-0.5" and 2.0
        // reads "2". Larger or finer numbers come out rounded.
        std::snprintf(buffer, sizeof buffer, "%g", CPDFObject::as<CPDFNumber>(object)->value);
        return buffer;
    case kPDFString: {
        std::string out = "(";
        // The unsigned type keeps the byte 0xFF at 255. As a negative char it would be widened to
        // int and print as \xFFFFFFFF.
        for (unsigned char c : CPDFObject::as<CPDFString>(object)->data) {
            // Parentheses and backslashes pass unescaped, so the parsed string a)b is shown as
            // (a)b).
            if (c >= 32 && c < 127) {
                out += char(c);
            } else {
                std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
                out += buffer;
            }
        }
        return out + ")";
    }
    case kPDFName:
        return "/" + narrow(CPDFObject::as<CPDFName>(object)->name.view());
    case kPDFArray: {
        std::string out = "[";
        // The text is longer than its opening bracket only from the second element on, and that is
        // when a separating space is added.
        for (const CPDFObject* e : CPDFObject::as<CPDFArray>(object)->elements)
            out += (out.size() > 1 ? " " : "") + describe(e);
        return out + "]";
    }
    case kPDFDictionary: {
        std::string out = "<<";
        // Entries come in the order of the keys, not in that of the input. Each brings its own
        // leading space, so an empty dictionary reads "<< >>".
        for (const auto& [key, value] : CPDFObject::as<CPDFDictionary>(object)->entries)
            out += " " + narrow(key.view()) + "=" + describe(value);
        return out + " >>";
    }
    case kPDFNull:
        return "null";
    case kPDFIndirect: {
        const auto* ref = CPDFObject::as<CPDFIndirect>(object);
        // The target is described as well, so an object that leads back to itself would recurse
        // without end. Tests with such cycles compare pointers instead.
        return "R" + std::to_string(ref->number) + "{" + describe(ref->target) + "}";
    }
    }
    return "?";
}

// One row of the parse table. The name becomes part of the test's name, so it has to be unique and
// made of letters and digits.
struct CParseCase {
    const char* name;
    std::string input;
    // When false, "12 0 R" gives no object, although all six bytes are consumed.
    bool allowReferences;
    const char* expected;
    size_t position; // where the parse ends
};

class PDFParseTable : public testing::TestWithParam<CParseCase> {};

// The context gets no document stream, so a reference keeps its number but has no target: "[12 0
// R]" reads "[R12{-}]".
TEST_P(PDFParseTable, ParsesLikeTheSyntaxSays)
{
    const CParseCase& c = GetParam();
    CMemoryStream in;
    in.attach(c.input.data(), uint32_t(c.input.size()), false);
    CPDFObjectStore store;
    CPDFParseContext context(store);
    const CPDFObject* object = parsePDFObject(in, context, 0, c.allowReferences);
    EXPECT_EQ(describe(object), c.expected);
    EXPECT_EQ(in.position(), c.position);
    // Kept apart from the exact check, so that reading past the end is reported even if the
    // expected position in the table is wrong.
    EXPECT_LE(in.position(), c.input.size());
}

const std::string kLongName(3000, 'x');

// The position shows what a case consumed: "12 0 obj" stops at 2, so the look ahead for a
// reference was undone. A blank splits a hex pair, and each half gets a zero as its low digit: "<4
// 1>" gives 0x40 and 0x10, not 0x41. Octal \777 is 511 and keeps its low eight bits, 0xFF.
// Keywords go by their first letter, so "tXYZ" is true and takes four bytes. "[0 0 R]" leaves two
// zeros, as object number 0 makes no reference. Unterminated strings and containers keep what was
// read before the end.
INSTANTIATE_TEST_SUITE_P(
    Cases, PDFParseTable,
    testing::Values(
        CParseCase{"Empty", "", true, "-", 0}, CParseCase{"OnlyBlanksAndComments", " \t% note\r\n %x", true, "-", 13},
        CParseCase{"DuplicateKey", "<< /A 1 /A 2 >>", true, "<< A=2 >>", 15},
        CParseCase{"KeywordByFirstLetter", "<< /A foo >>", true, "<< A=false >>", 12},
        CParseCase{"NullValueDropsKey", "<< /A /B ) >>", true, "<< A=/B >>", 13},
        CParseCase{"TrueSkipsThree", "tXYZ 1", true, "true", 4}, CParseCase{"NullObject", "null", true, "null", 4},
        CParseCase{"ZeroReferenceIsNumbers", "[0 0 R]", true, "[0 0]", 7},
        CParseCase{"ThreeNumbers", "[1 2 3]", true, "[1 2 3]", 7},
        CParseCase{"ReferenceNotAllowed", "12 0 R", false, "-", 6},
        CParseCase{"ReferenceWithoutDocument", "[12 0 R]", true, "[R12{-}]", 8},
        CParseCase{"NumberNotReference", "12 0 obj", true, "12", 2},
        CParseCase{"EscapedParen", "(a\\)b)", true, "(a)b)", 6},
        CParseCase{"NestedParens", "(a(b)c)", true, "(a(b)c)", 7}, CParseCase{"Octal", "(\\101BC)", true, "(ABC)", 8},
        CParseCase{"ShortOctal", "(\\7x)", true, "(\\x07x)", 5},
        CParseCase{"OctalModulo", "(\\777)", true, "(\\xFF)", 6},
        CParseCase{"Escapes", "(\\n\\r\\t\\b\\f\\\\\\q)", true, "(\\x0A\\x0D\\x09\\x08\\x0C\\q)", 16},
        CParseCase{"LineContinuation", "(a\\\r\nb)", true, "(ab)", 7},
        CParseCase{"UnterminatedString", "(abc", true, "(abc)", 4}, CParseCase{"LoneParen", "(", true, "()", 1},
        CParseCase{"Hex", "<41 42>", true, "(AB)", 7}, CParseCase{"HexSplitPair", "<4 1>", true, "(@\\x10)", 5},
        CParseCase{"HexOdd", "<414>", true, "(A@)", 5}, CParseCase{"HexAtEnd", "<4", true, "(@)", 2},
        CParseCase{"LoneAngle", "<", true, "-", 1}, CParseCase{"NameEscape", "/A#20B", true, "/A B", 6},
        CParseCase{"NameBareHash", "/A# ", true, "/A#", 3}, CParseCase{"NameHalfEscape", "/A#4 ", true, "/A@", 4},
        CParseCase{"NameEndsAtDelimiter", "/Ab/C", true, "/Ab", 3},
        CParseCase{"NegativeFraction", "-.5", true, "-0.5", 3}, CParseCase{"TwoSigns", "+-3", true, "0", 1},
        CParseCase{"TwoPoints", "1.2.3", true, "1.2", 3}, CParseCase{"NoExponent", "1e5", true, "1", 1},
        CParseCase{"UnknownByte", "}1", true, "-", 1},
        CParseCase{"UnterminatedArray", "[1 (a) /b", true, "[1 (a) /b]", 9},
        CParseCase{"UnterminatedDictionary", "<< /A [1", true, "<< A=[1] >>", 8},
        CParseCase{"NestedContainers", "<</K<</L[<<>>[]]>>>>", true, "<< K=<< L=[<< >> []] >> >>", 20}),
    [](const auto& info) { return std::string(info.param.name); });

// A name has no length limit at this size: the slash is dropped and all 3000 characters come back,
// neither cut nor split.
TEST(PDFParser, ReadsAThreeThousandCharacterNameWhole)
{
    const std::string input = "/" + kLongName;
    CMemoryStream in;
    in.attach(input.data(), uint32_t(input.size()), false);
    CPDFObjectStore store;
    CPDFParseContext context(store);
    const auto* name = CPDFObject::as<CPDFName>(parsePDFObject(in, context, 0, true));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(narrow(name->name.view()), kLongName);
}

TEST(PDFParser, ResolvesReferencesThroughTheDocumentStream)
{
    const std::string document = "1 0 obj (target) endobj 2 0 obj [1 0 R] endobj 3 0 obj [3 0 R] endobj";
    CMemoryStream doc;
    doc.attach(document.data(), uint32_t(document.size()), false);
    CPDFObjectStore store;
    CPDFParseContext context(store);
    context.documentStream = &doc;
    // Each offset is that of the first digit of "n 0 obj". The first object with its trailing
    // blank takes 24 bytes and the second 23, hence 0, 24 and 47. A change to the document text
    // has to be followed here.
    context.offsets = {{1, 0}, {2, 24}, {3, 47}};

    // The first reference asks for generation 2 while the document holds "1 0 obj". It still
    // resolves, since the object is found by its number.
    const std::string text = "[1 2 R 2 0 R 3 0 R]";
    CMemoryStream in;
    in.attach(text.data(), uint32_t(text.size()), false);
    const auto* array = CPDFObject::as<CPDFArray>(parsePDFObject(in, context, 0, true));
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->getCount(), 3u);
    EXPECT_EQ(describe(array->elements[0]), "R1{(target)}");
    // Resolving goes on inside the target: the array of object 2 holds a reference that has its
    // own target.
    EXPECT_EQ(describe(array->elements[1]), "R2{[R1{(target)}]}");
    // A container is known under its number while it is read: the reference inside finds it.
    const auto* self = CPDFObject::as<CPDFArray>(array->getAt(2));
    ASSERT_NE(self, nullptr);
    // Compared by address, because describe would never return from this cycle.
    EXPECT_EQ(self->getAt(0), self);
    EXPECT_EQ(self->number, 3u);
    // Following references reads from the document stream but leaves its position as it was.
    EXPECT_EQ(doc.position(), 0u);
}

// With one nested call for each of the hundred thousand brackets, the stack would overflow. The
// parser has to stop building at its limit and still return the outer array.
TEST(PDFParser, BoundsTheNestingOfContainers)
{
    const std::string deep = std::string(100000, '[') + "1" + std::string(100000, ']');
    CMemoryStream in;
    in.attach(deep.data(), uint32_t(deep.size()), false);
    CPDFObjectStore store;
    CPDFParseContext context(store);
    const CPDFObject* object = parsePDFObject(in, context, 0, true);
    ASSERT_NE(object, nullptr);
    // The brackets beyond the limit are consumed too, so whatever follows the array would be read
    // from the right place.
    EXPECT_EQ(in.position(), deep.size());
    // The context can serve further parses, so its depth has to be back at zero after this one.
    EXPECT_EQ(context.depth, 0u);
    // The levels beyond the limit leave no objects behind, which keeps memory bounded along with
    // the stack.
    EXPECT_LE(store.size(), kPDFMaxNesting + 1);
}

TEST(PDFParser, BoundsTheNestingOfReferences)
{
    // A hundred thousand objects, each a reference to the next: followed to the end, they would
    // exhaust the stack.
    constexpr uint32_t kObjects = 100000;
    std::string document;
    CPDFObjectStore store;
    CPDFParseContext context(store);
    for (uint32_t n = 1; n <= kObjects; ++n) {
        // Taken before the object's text is appended, so the size is the offset of its first
        // digit.
        context.offsets[n] = uint32_t(document.size());
        // The last object refers to number 100001, which has no offset.
        document += std::to_string(n) + " 0 obj " + std::to_string(n + 1) + " 0 R endobj\n";
    }
    CMemoryStream doc;
    doc.attach(document.data(), uint32_t(document.size()), false);
    context.documentStream = &doc;
    const std::string text = "1 0 R";
    CMemoryStream in;
    in.attach(text.data(), uint32_t(text.size()), false);
    const auto* reference = CPDFObject::as<CPDFIndirect>(parsePDFObject(in, context, 0, true));
    ASSERT_NE(reference, nullptr);
    uint32_t followed = 0;
    // Each target is itself a reference, so the chain can be walked in a loop until one has no
    // target.
    while (reference->target) {
        reference = CPDFObject::as<CPDFIndirect>(reference->target);
        ASSERT_NE(reference, nullptr);
        ++followed;
    }
    // Reaching the limit does not discard the chain. Exactly kPDFMaxNesting links are there, and
    // the reference after them has a null target.
    EXPECT_EQ(followed, kPDFMaxNesting);
    EXPECT_EQ(context.depth, 0u);
}

TEST(PDFParser, CancelledIndirectObjectGivesANullTarget)
{
    // Cancels at the first question and keeps the last percentage it was told.
    struct CCancel : IPDFProgress {
        // Not a percentage, so a run without a report would show.
        double last = -1;
        void report(double percent) override { last = percent; }
        bool cancelled() override { return true; }
    } progress;
    const std::string document = "1 0 obj 5 endobj";
    CMemoryStream doc;
    doc.attach(document.data(), uint32_t(document.size()), false);
    CPDFObjectStore store;
    CPDFParseContext context(store);
    context.documentStream = &doc;
    context.progress = &progress;
    context.offsets[1] = 0;
    // Never parsed. It only makes the table two entries long, so that entering one object is 50
    // percent and not 100.
    context.offsets[2] = 0;
    const std::string text = "1 0 R";
    CMemoryStream in;
    in.attach(text.data(), uint32_t(text.size()), false);
    // The reference itself survives the cancellation; just its target is null.
    EXPECT_EQ(describe(parsePDFObject(in, context, 0, true)), "R1{-}");
    EXPECT_DOUBLE_EQ(progress.last, 50.0); // one of two objects entered
}

TEST(PDFText, DecodesUtf16AndAnsiBytes)
{
    // FE FF announces big-endian UTF-16, so 00 48 is 'H'. The single byte at the end is half a
    // code unit and is dropped.
    const uint8_t utf16[] = {0xFE, 0xFF, 0x00, 0x48, 0x00, 0x69, 0x00};
    EXPECT_EQ(decodePDFText(utf16, sizeof utf16), u"Hi");
    // In UTF-16 a zero unit is skipped and decoding goes on, whereas in the single-byte text below
    // a zero ends it: "Hi" comes without the 'A'.
    const uint8_t withZero[] = {0xFE, 0xFF, 0x00, 0x00, 0x00, 0x41};
    EXPECT_EQ(decodePDFText(withZero, sizeof withZero), u"A");
    const uint8_t ansi[] = {0x48, 0x69, 0x00, 0x41};
    EXPECT_EQ(decodePDFText(ansi, sizeof ansi), u"Hi");
    EXPECT_EQ(decodePDFText(nullptr, 0), u"");
}

TEST(PDFDictionary, LooksUpThroughReferencesAndSetsTU)
{
    CPDFObjectStore store;
    auto* dict = store.make<CPDFDictionary>();
    auto* number = store.make<CPDFNumber>(3);
    dict->set(u"N", store.make<CPDFIndirect>(number));
    dict->set(u"S", store.make<CPDFString>(u"plain"));
    // The lookup returns the number behind the reference, not the reference. Asking for a string
    // under the same key gives null, as the kind does not match.
    EXPECT_EQ(dict->lookup("N"), number);
    EXPECT_EQ(dict->lookupString("N"), nullptr);
    EXPECT_EQ(dict->lookup("Missing"), nullptr);

    EXPECT_EQ(dict->getTU(), u"");
    dict->setTU(u"caf\u00E9");
    // Text beyond ASCII is stored as UTF-16 with its mark: 2 bytes and 4 times 2, so 10. The
    // length is passed because the zero bytes would end a plain literal.
    EXPECT_EQ(dict->lookupString("TU")->data, std::string("\xFE\xFF\0c\0a\0f\0\xE9", 10));
    EXPECT_EQ(dict->getTU(), u"caf\u00E9");
    // Setting replaces the old entry, and ASCII text goes back to one byte a character.
    dict->setTU(u"ok");
    EXPECT_EQ(dict->lookupString("TU")->data, "ok");

    CPDFDictionary outside; // no store: the entry only goes
    outside.set(u"TU", number);
    outside.setTU(u"x");
    EXPECT_EQ(outside.lookup("TU"), nullptr);
    outside.entries.clear();
}

// Shorter first applies to a prefix: "a" precedes "ab", but "ab" precedes the shorter "b", since
// the first differing unit decides. "B" is 0x42 and so comes before "a", 0x61.
TEST(PDFDictionary, OrdersKeysByCodeUnitsShorterFirst)
{
    CPDFObjectStore store;
    auto* dict = store.make<CPDFDictionary>();
    for (const char16_t* key : {u"b", u"ab", u"a", u"B"})
        dict->set(key, store.make<CPDFNull>());
    // A null text is a valid key and sorts before the others.
    dict->set(CPDFSharedText(), store.make<CPDFNull>());
    std::string order;
    for (const auto& entry : dict->entries)
        order += (entry.first.isNull() ? "<null>" : narrow(entry.first.view())) + ",";
    EXPECT_EQ(order, "<null>,B,a,ab,b,");
}

TEST(PDFObjectStore, DeletesEveryObjectOnce)
{
    auto store = std::make_unique<CPDFObjectStore>();
    auto* array = store->make<CPDFArray>();
    array->add(store->make<CPDFName>(CPDFSharedText(u"shared")));
    // The same pointer twice: the store has to count and delete the name once, however often it is
    // held.
    array->add(array->elements[0]);
    EXPECT_EQ(store->size(), 2u);
    delete array->elements[0]; // a single deletion leaves the store
    // Both elements now point to the deleted name, so they are removed before anything can follow
    // them.
    array->elements.clear();
    EXPECT_EQ(store->size(), 1u);
    store.reset(); // ASan checks the rest
}

TEST(PDFObject, ComparesStructurally)
{
    const std::string a = "<< /A [1 (x) /N << /D null >>] /B true >>";
    const std::string b = "<</B true/A[1(x)/N<</D null>>]>>";
    const std::string c = "<< /A [1 (y) /N << /D null >>] /B true >>";
    CPDFObjectStore store;
    CPDFParseContext context(store);
    // The stream ends with each call, and so does a text made from a literal, so the parsed
    // objects must not depend on the input bytes. They live on in the shared store.
    auto parse = [&](const std::string& text) {
        CMemoryStream in;
        in.attach(text.data(), uint32_t(text.size()), false);
        return parsePDFObject(in, context, 0, true);
    };
    const CPDFObject* pa = parse(a);
    EXPECT_TRUE(pa->isEqual(parse(b)));
    EXPECT_FALSE(pa->isEqual(parse(c)));
    EXPECT_FALSE(pa->isEqual(nullptr));
    // Every key of either side counts; a reference without a target reads as a missing key.
    EXPECT_FALSE(parse("<< /A 1 /B 2 >>")->isEqual(parse("<< /A 1 >>")));
    EXPECT_FALSE(parse("<< /A 1 >>")->isEqual(parse("<< /A 1 /B 2 >>")));
    EXPECT_TRUE(parse("<< /A 1 /N 5 0 R >>")->isEqual(parse("<< /A 1 >>")));
    EXPECT_TRUE(parse("<< /A 1 >>")->isEqual(parse("<< /N 5 0 R /A 1 >>")));
    CPDFIndirect r1(nullptr), r2(nullptr);
    EXPECT_TRUE(r1.isEqual(&r2));
}

// A number that counts how often it is compared.
class CCountedNumber : public CPDFNumber {
public:
    // Keeps the address of the counter, which therefore has to outlive the comparisons.
    CCountedNumber(double value, int& calls) : CPDFNumber(value), m_calls(&calls) {}
    // Counts when this object is the one asked, not when it is passed as the argument. That is why
    // the counted value goes into side a.
    bool isEqual(const CPDFObject* other) const override
    {
        ++*m_calls;
        return CPDFNumber::isEqual(other);
    }

private:
    int* m_calls;
};

// One side of a comparison, holding `value` deep inside.
using CCompareSide = CPDFObject* (*)(CPDFObjectStore& store, CPDFObject* value);

// One comparison and its outcome. With oneSide set, make runs once and b is not used.
struct CCompareCase {
    const char* name;
    CCompareSide make;
    double a, b;  // the values inside the two sides (a is counted)
    bool oneSide; // the object compared with itself
    bool equal;
};

// Deep enough to expose repeated work: 16 levels of two references give 65536 paths, so a
// comparison that forgot its pairs would count 65536 instead of 1.
constexpr int kCompareDepth = 16;

// Dictionaries nested kCompareDepth deep, each the value of key "A" of the next, the innermost
// holding `value` under "V".
CPDFObject* nestedDictionaries(CPDFObjectStore& store, CPDFObject* value)
{
    auto* inner = store.make<CPDFDictionary>();
    inner->set(u"V", value);
    for (int i = 0; i < kCompareDepth; ++i) {
        auto* outer = store.make<CPDFDictionary>();
        outer->set(u"A", inner);
        inner = outer;
    }
    return inner;
}

// Arrays nested kCompareDepth deep, each holding two references to the one below: 2^depth paths
// lead to the innermost array, which holds `value`.
CPDFObject* sharedArrays(CPDFObjectStore& store, CPDFObject* value)
{
    auto* inner = store.make<CPDFArray>();
    inner->add(value);
    for (int i = 0; i < kCompareDepth; ++i) {
        auto* outer = store.make<CPDFArray>();
        // Two separate reference objects, so the repetition shows only at the array they share,
        // not at the references.
        outer->add(store.make<CPDFIndirect>(inner));
        outer->add(store.make<CPDFIndirect>(inner));
        inner = outer;
    }
    return inner;
}

// A dictionary whose key "Self" refers to itself, with `value` under "V".
CPDFObject* selfReferring(CPDFObjectStore& store, CPDFObject* value)
{
    auto* dictionary = store.make<CPDFDictionary>();
    // Closes a cycle. A comparison that did not remember the pair it is working on would recurse
    // here without end.
    dictionary->set(u"Self", store.make<CPDFIndirect>(dictionary));
    dictionary->set(u"V", value);
    return dictionary;
}

class PDFCompareTable : public testing::TestWithParam<CCompareCase> {};

// The comparison ends, and compares each pair of objects at most once, whatever the nesting and
// however often an object is reached: the value inside is compared once.
TEST_P(PDFCompareTable, ComparesEachPairOnce)
{
    const CCompareCase& c = GetParam();
    CPDFObjectStore store;
    int calls = 0;
    const CPDFObject* a = c.make(store, store.make<CCountedNumber>(c.a, calls));
    const CPDFObject* b = c.oneSide ? a : c.make(store, store.make<CPDFNumber>(c.b));
    EXPECT_EQ(a->isEqual(b), c.equal);
    // Holds for an object compared with itself too: equal addresses do not spare the walk down to
    // the value.
    EXPECT_EQ(calls, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, PDFCompareTable,
                         testing::Values(CCompareCase{"NestedDictionariesWithThemselves", nestedDictionaries, 1, 1,
                                                      true, true},
                                         CCompareCase{"NestedDictionariesAlike", nestedDictionaries, 1, 1, false, true},
                                         CCompareCase{"NestedDictionariesDiffering", nestedDictionaries, 1, 2, false,
                                                      false},
                                         CCompareCase{"ArraysReachedTwiceAtEveryLevel", sharedArrays, 1, 1, false,
                                                      true},
                                         CCompareCase{"DictionariesReferringToThemselves", selfReferring, 1, 1, false,
                                                      true},
                                         CCompareCase{"DictionariesReferringToThemselvesDiffering", selfReferring, 1,
                                                      2, false, false}),
                         Testing::CaseName());

} // namespace
} // namespace Tk3D
