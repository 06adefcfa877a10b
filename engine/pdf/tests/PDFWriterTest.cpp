/*
 * Checks the text written for each kind of object, the offsets noted for numbered objects, and the
 * walks that visit an object graph. Objects are written into a memory stream and compared as exact
 * text, so spacing and key order count. One test feeds the output and its offsets back to the
 * parser and compares the result with the original.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/pdf/PDFParser.h"

namespace Tk3D {
namespace {

std::string written(const CPDFObject& object)
{
    CMemoryStream out;
    object.write(&out, 0, 0, 0, 0);
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

struct CNumberCase {
    double value;
    const char* text;
};

class PDFNumberWriter : public testing::TestWithParam<CNumberCase> {};

TEST_P(PDFNumberWriter, WritesTheShortestText)
{
    EXPECT_EQ(written(CPDFNumber(GetParam().value)), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Values, PDFNumberWriter,
                         testing::Values(CNumberCase{0.5, ".5"}, CNumberCase{-0.5, "-.5"}, CNumberCase{12.25, "12.25"},
                                         CNumberCase{0.0001, "0"}, CNumberCase{-0.0001, "0"}, CNumberCase{3, "3"},
                                         CNumberCase{-42, "-42"}, CNumberCase{100.5, "100.5"},
                                         CNumberCase{1.0 / 3, ".333"}, CNumberCase{5e9, "5000000000"}));

TEST(PDFWriter, WritesEveryKind)
{
    CPDFObjectStore store;
    EXPECT_EQ(written(CPDFBoolean(true)), "true");
    EXPECT_EQ(written(CPDFBoolean(false)), "false");
    EXPECT_EQ(written(CPDFNull()), "null");
    // Blanks, delimiters and '#' itself become '#' and two hex digits; a bare '#' would read back
    // as the start of an escape.
    EXPECT_EQ(written(CPDFName(CPDFSharedText(u"a b#(c)/"))), "/a#20b#23#28c#29#2F");
    EXPECT_EQ(written(CPDFString(u"text")), ""); // strings write nothing

    CPDFIndirect dangling;
    EXPECT_EQ(written(dangling), "");
    auto* target = store.make<CPDFNumber>(1);
    target->number = 7;
    target->generation = 2;
    // Only the target's number and generation are written, not its value.
    EXPECT_EQ(written(CPDFIndirect(target)), "7 2 R");

    auto* array = store.make<CPDFArray>();
    array->add(store.make<CPDFNumber>(1));
    array->add(store.make<CPDFNumber>(2));
    array->add(store.make<CPDFName>(CPDFSharedText(u"N")));
    array->add(store.make<CPDFBoolean>(true));
    array->add(store.make<CPDFArray>());
    array->add(store.make<CPDFNull>());
    // A blank appears just where two tokens would run together, as in "1 2" or "/N true". Brackets
    // and the slash of a name separate by themselves.
    EXPECT_EQ(written(*array), "[1 2/N true[]null]");

    auto* dict = store.make<CPDFDictionary>();
    dict->set(u"B", store.make<CPDFNumber>(0.5));
    dict->set(u"A", array);
    dict->set(u"C", store.make<CPDFName>(CPDFSharedText(u"x")));
    // Keys come out sorted, although B was set before A.
    EXPECT_EQ(written(*dict), "<</A[1 2/N true[]null]/B .5/C/x>>");
}

TEST(PDFWriter, WritesNumberedObjectsWithTheirOffsets)
{
    CPDFObjectStore store;
    auto* five = store.make<CPDFNumber>(5);
    five->number = 2;
    auto* dict = store.make<CPDFDictionary>();
    dict->number = 1;
    dict->set(u"Five", store.make<CPDFIndirect>(five));
    CMemoryStream out;
    CPDFOffsets offsets;
    // The number is reached only through the reference, and is written after the dictionary as an
    // object of its own.
    dict->writeIndirect(&out, offsets, 0, 0, 0, 0);
    const std::string text(reinterpret_cast<const char*>(out.data()), out.size());
    EXPECT_EQ(text, "1 0 obj<</Five 2 0 R>>endobj\n2 0 obj\n5\nendobj\n");
    EXPECT_EQ(offsets[1], 0u);
    EXPECT_EQ(offsets[2], text.find("2 0 obj"));

    // What was written parses back to an equal object.
    CMemoryStream in;
    // The stream reads the bytes of out directly, so out has to stay alive and unchanged during
    // the parse.
    in.attach(out.data(), out.size(), false);
    CPDFObjectStore again;
    CPDFParseContext context(again);
    context.documentStream = &in;
    context.offsets = {{1, offsets[1]}, {2, offsets[2]}};
    EXPECT_TRUE(dict->isEqual(parsePDFIndirectObject(context, 1, true)));
}

TEST(PDFWriter, ReleaseWalkAndReferencesVisitEachObjectOnce)
{
    CPDFObjectStore store;
    auto* s = store.make<CPDFString>(u"x");
    // Filled so that the walk has something to release.
    s->spare = "spare";
    auto* array = store.make<CPDFArray>();
    array->add(s);
    array->add(store.make<CPDFIndirect>(array)); // a cycle
    CPDFVisited visited;
    array->releaseWalk(visited, 0, 0, 0, 0);
    // The array, the string and the reference. The way back to the array is not counted again,
    // which also ends the walk.
    EXPECT_EQ(visited.size(), 3u);
    EXPECT_TRUE(s->spare.empty());
    CPDFVisited targets;
    array->collectReferences(targets);
    // Collects what references point to: here just the array, not the string it holds directly.
    EXPECT_EQ(targets.size(), 1u);
}

} // namespace
} // namespace Tk3D
