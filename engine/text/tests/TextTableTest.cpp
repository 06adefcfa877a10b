/*
 * Feeds small texts held in memory to the table loader and checks lookups, sections and error
 * messages. The valid texts go through load, which returns a filled table, and the malformed ones
 * through loadError, which returns the message of the failure. The last test replaces the global
 * table that getText reads, so it has to put the old contents back.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "engine/text/StructuredDataText.h"
#include "engine/text/TextTable.h"
#include "engine/text/tests/ReadText.h"

namespace Tk3D {
namespace {

JTextTable load(const std::string& text)
{
    // The reader is given a pointer and a length, so `text` has to outlive the loading; the table
    // that is returned is used after both are gone.
    CStructuredDataText r;
    r.open(text.data(), text.size());
    JTextTable table;
    loadTextTable(table, r);
    return table;
}

// The table filled before the failure is dropped with the lambda, so these cases check the message
// and not a partly loaded table.
std::string loadError(const std::string& text)
{
    return Testing::readTextError(text, [](CStructuredDataText& r) {
        JTextTable table;
        loadTextTable(table, r);
    });
}

TEST(TextTable, KeysIgnoreCaseAndKeepTheirFirstSpelling)
{
    const JTextTable table = load("windowTitle \"Table Game\"\na 1\nA 2\n");
    EXPECT_EQ(table.get("WINDOWTITLE"), "Table Game");
    // Three pairs give two entries: "A 2" overwrites the value of "a 1" but leaves the key spelled
    // "a".
    ASSERT_EQ(table.entries.size(), 2u);
    const auto it = table.find("a");
    ASSERT_NE(it, table.entries.end());
    EXPECT_EQ(it->first, "a");
    EXPECT_EQ(it->second, "2");
}

TEST(TextTable, SectionsAreSubTablesThatLookupsDoNotSearch)
{
    const JTextTable table = load("menu { title \"Main menu\" deeper { x y } }\nmenu { quit Quit }\nok OK");
    ASSERT_EQ(table.sections.size(), 1u);
    const JTextTable& menu = table.sections.at("MENU");
    EXPECT_EQ(menu.get("title"), "Main menu");
    EXPECT_EQ(menu.get("quit"), "Quit"); // a repeated section adds to the same table
    EXPECT_EQ(menu.sections.at("deeper").get("x"), "y");
    EXPECT_EQ(table.find("title"), table.entries.end());
    EXPECT_EQ(table.get("ok"), "OK");
}

TEST(TextTable, EmptyTextsAndEscapes)
{
    EXPECT_TRUE(load("").entries.empty());
    EXPECT_TRUE(load("// only a comment\n").entries.empty());
    // The text holds a backslash and an n inside the quotes, and the stored value holds a real
    // line feed.
    EXPECT_EQ(load("k \"two\\nlines\"").get("k"), "two\nlines");
    EXPECT_EQ(load("k \"\"").get("k"), "");
}

TEST(TextTable, MalformedFilesFailWithThePosition)
{
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"{ a b }", "line 1, column 2 - Opening section while data is expected"},
        {"a b\n{ c d }", "line 2, column 2 - Opening section while data is expected"},
        {"a b lonely", "Text is expected after a key"},
        {"s { a }", "Text is expected after a key"},
        {"a b }", "Unmatched }"},
        {"s { a b", "Unmatched {"},
    };
    for (const Case& c : cases) {
        const std::string error = loadError(c.text);
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " gave " << error;
    }
    std::string deep;
    // The sections are never closed, so the depth limit has to stop the loader before it reaches
    // the end and reports an unmatched brace.
    for (int i = 0; i < 1000; ++i)
        deep += "s { ";
    EXPECT_NE(loadError(deep).find("Sections are nested too deeply"), std::string::npos);
}

TEST(TextTable, GetOfAMissingKeyThrowsWithTheKey)
{
    const JTextTable table = load("a 1");
    try {
        table.get("windowTitle");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Key \"windowTitle\" is not found");
    }
}

TEST(TextTable, GetTextGivesTheKeyItselfWhenTheGlobalTableLacksIt)
{
    JTextTable& global = globalTextTable();
    // A full copy, since the assignment below replaces entries and sections alike. The checks are
    // EXPECT and not ASSERT, so a failed one still reaches the restore.
    const JTextTable saved = global;
    global = load("loadingText \"Loading...\" menu { windowTitle Inner }");
    EXPECT_EQ(getText("LOADINGTEXT"), "Loading...");
    // The key exists inside "menu", but a lookup stays at the top level and falls back to the key.
    EXPECT_EQ(getText("windowTitle"), "windowTitle");
    EXPECT_EQ(getText("ctl_20000005"), "ctl_20000005");
    global = saved;
}

} // namespace
} // namespace Tk3D
