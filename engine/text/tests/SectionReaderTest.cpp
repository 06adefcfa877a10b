/*
 * Drives the section and key calls of CStructuredDataText over small texts and checks values,
 * state, depth and error messages. The texts come from a FakeSource, which supplies a file name
 * and counts unmaps and references, or straight from memory through open. A section is entered,
 * read to its end and then left, and the tests follow that order. Names often differ in case
 * between text and call, since matching ignores case.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/text/StructuredDataText.h"
#include "engine/text/tests/TextTestSupport.h"

namespace Tk3D {
namespace {

using Testing::FakeSource;

// The first test reads this front to back, so the order of the keys matters. The comment after
// 1024 has to be skipped for Fullscreen to be the next key.
const char* const kSettings = "Tk3D {\r\n"
                              "  Video {\r\n"
                              "    Width 1024 // pixels\r\n"
                              "    Fullscreen TRUE\r\n"
                              "  }\r\n"
                              "  Audio { Volume 0.75 Name \"a \\\"b\\\"\" }\r\n"
                              "  Unknown { a { b } c }\r\n"
                              "}\r\n";

TEST(SectionReader, ReadsMandatoryAndOptionalKeysInOrder)
{
    JPtr<FakeSource> source = makeJ<FakeSource>("C:\\game\\Media\\global.txt", kSettings);
    CStructuredDataText r(source, false);
    ASSERT_TRUE(r.enterSection("tk3d"));
    ASSERT_TRUE(r.enterSection("VIDEO"));
    EXPECT_EQ(r.depth(), 2);
    // The odd starting value shows that a failed optional read leaves the variable alone.
    int32_t height = -7;
    EXPECT_FALSE(r.readIntIf("Height", height));
    EXPECT_EQ(height, -7);
    r.expectKey("width");
    EXPECT_EQ(r.readInt(), 1024);
    bool fullscreen = false;
    EXPECT_TRUE(r.readBoolIf("fullscreen", fullscreen));
    EXPECT_TRUE(fullscreen);
    r.endSection();
    // The next token is Audio, so this fails without consuming it, and the following call can
    // still enter that section.
    EXPECT_FALSE(r.enterSection("Video"));
    ASSERT_TRUE(r.enterSection("Audio"));
    float volume = 0;
    EXPECT_TRUE(r.readFloatIf("Volume", volume));
    EXPECT_FLOAT_EQ(volume, 0.75f);
    std::string name;
    r.readString("name", name);
    EXPECT_EQ(name, "a \"b\"");
    r.endSection();
    // expectKey followed by beginSection does in two steps what enterSection does in one, but
    // raises an error when the key differs.
    r.expectKey("Unknown");
    r.beginSection();
    // Called inside Unknown, this passes over the nested braces and stops at the section's own end
    // without leaving it. Depth therefore stays 2, and two endSection calls are still due.
    r.skipSection();
    EXPECT_EQ(r.state(), CStructuredDataText::kNone);
    EXPECT_EQ(r.depth(), 2);
    r.endSection();
    r.endSection();
    EXPECT_EQ(r.state(), CStructuredDataText::kNone);
    EXPECT_EQ(r.depth(), 0);
}

TEST(SectionReader, ErrorsNameTheSourceAndPosition)
{
    struct Case {
        const char* text;
        std::function<void(CStructuredDataText&)> read;
        const char* expected;
    };
    // The column in each message is the one just past the token the reader is looking at. In
    // "Width {" the word fills columns 1 to 5, so the error reports column 6; in "{ a }" the brace
    // is column 1 and the error reports 2.
    const Case cases[] = {
        {"Width {", [](auto& r) { r.expectKey("Height"); },
         "File \"settings.txt\", line 1, column 6 - Expected \"Height\", got \"Width\""},
        {"{ a }", [](auto& r) { r.expectKey("Width"); },
         "File \"settings.txt\", line 1, column 2 - Expected \"Width\", got \"{\""},
        {"Width { 1 }",
         [](auto& r) {
             std::string s;
             r.readString("width", s);
         },
         "File \"settings.txt\", line 1, column 8 - Opening section while data is expected"},
        {"s\r\n{ a b }",
         [](auto& r) {
             r.enterSection("s");
             r.getToken();
             // Only a has been taken, so b is still unread and the section cannot be left.
             r.endSection();
         },
         "File \"settings.txt\", line 2, column 6 - Attempt to leave section before all data is read"},
        {"s a", [](auto& r) { r.enterSection("S"); }, "File \"settings.txt\", line 1, column 4 - Section is expected"},
        {"s { }",
         [](auto& r) {
             r.enterSection("s");
             r.getToken();
         },
         "File \"settings.txt\", line 1, column 6 - Attempt to read element past the end of text"},
        {"v { 1 2 3 4 }",
         [](auto& r) {
             // The braced form must hold exactly three numbers. A fourth is noticed on leaving the
             // section; with only two, the third read meets the closing brace.
             float v[3];
             r.readNamedVector3("V", v);
         },
         "File \"settings.txt\", line 1, column 12 - Attempt to leave section before all data is read"},
        {"v { 1 2 }",
         [](auto& r) {
             float v[3];
             r.readNamedVector3("V", v);
         },
         "File \"settings.txt\", line 1, column 10 - Attempt to read element past the end of text"},
    };
    for (const Case& c : cases) {
        // Each case gets a new source and reader, as a reader that raised an error stands in the
        // middle of its text.
        JPtr<FakeSource> source = makeJ<FakeSource>("settings.txt", c.text);
        try {
            CStructuredDataText r(source, false);
            c.read(r);
            ADD_FAILURE() << c.text << ": no error";
        } catch (const CStructuredDataText::exception& e) {
            EXPECT_STREQ(e.what(), c.expected) << c.text;
        }
    }
}

TEST(SectionReader, ReadsNamedVectorsInBracesOrInARow)
{
    const std::string text = "Key { 1 2 3 } KEY 4 5 6 other";
    CStructuredDataText r;
    r.open(text.data(), text.size());
    float v[3] = {};
    ASSERT_TRUE(r.readNamedVector3("key", v));
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[1], 2.0f);
    EXPECT_EQ(v[2], 3.0f);
    // Depth 0 shows that the closing brace was consumed along with the three numbers.
    EXPECT_EQ(r.depth(), 0);
    ASSERT_TRUE(r.readNamedVector3("key", v));
    EXPECT_EQ(v[0], 4.0f);
    EXPECT_EQ(v[2], 6.0f);
    // The next token is other, which must remain for the check below.
    EXPECT_FALSE(r.readNamedVector3("key", v));
    EXPECT_EQ(r.token(), "other");
}

TEST(SectionReader, OptionalKeysConsumeNothingWhenAbsentOrAtABrace)
{
    // The token at an opening brace reads as "{", so comparing texts alone would match this key.
    // The optional reads must also look at the state.
    const std::string text = "{ }";
    CStructuredDataText r;
    r.open(text.data(), text.size());
    std::string s = "kept";
    uint32_t u = 5;
    EXPECT_FALSE(r.readStringIf("{", s));
    EXPECT_FALSE(r.readULongIf("{", u));
    EXPECT_FALSE(r.enterSection("{"));
    EXPECT_EQ(s, "kept");
    EXPECT_EQ(u, 5u);
    EXPECT_EQ(r.state(), CStructuredDataText::kSection);

    CStructuredDataText empty;
    const std::string blanks = " // only a comment";
    empty.open(blanks.data(), blanks.size());
    int32_t i = 3;
    EXPECT_FALSE(empty.readIntIf("a", i));
    EXPECT_EQ(i, 3);
    EXPECT_EQ(empty.state(), CStructuredDataText::kNone);
}

TEST(SectionReader, SkipSectionAtTopLevelStopsAtTheEnd)
{
    const std::string text = "a { b { c } } d";
    CStructuredDataText r;
    r.open(text.data(), text.size());
    // At depth 0 there is no closing brace to stop at, so the skip runs over the whole section and
    // d to the end of the text.
    r.skipSection();
    EXPECT_EQ(r.state(), CStructuredDataText::kNone);
    EXPECT_EQ(r.depth(), 0);
}

TEST(SectionReader, UnmapsItsSourceWhenAskedTo)
{
    JPtr<FakeSource> source = makeJ<FakeSource>("a.txt", "x");
    {
        CStructuredDataText r(source, false);
        // One reference is held by this test and one by the reader.
        EXPECT_EQ(source->refCount(), 2u);
    }
    // The inner scope has destroyed the reader by now. With false it leaves the source mapped;
    // with true, below, it unmaps it exactly once.
    EXPECT_EQ(source->unmapCount, 0);
    {
        CStructuredDataText r(source, true);
        EXPECT_EQ(r.getToken(), "x");
    }
    EXPECT_EQ(source->unmapCount, 1);
    // The count is back to 1, so both readers gave up their reference when destroyed.
    EXPECT_EQ(source->refCount(), 1u);
}

TEST(SectionReader, EmptySourceGivesAnEmptyText)
{
    JPtr<FakeSource> source = makeJ<FakeSource>("empty.txt", "");
    CStructuredDataText r(source, false);
    EXPECT_EQ(r.state(), CStructuredDataText::kNone);
}

} // namespace
} // namespace Tk3D
