/*
 * Checks the reading of named lists and of a flat list of names from short texts in memory.
 * describeNamedLists flattens the lists, or the error behind a "!", into one string, so one table
 * can hold both good and failing texts. The flat list is compared directly as a vector.
 */
#include "engine/text/NameLists.h"

#include <gtest/gtest.h>

#include "engine/text/StructuredDataText.h"

namespace Tk3D {
namespace {

// The lists of `text`, or "!" and the error.
std::string describeNamedLists(const std::string& text)
{
    CStructuredDataText r;
    CNamedLists lists;
    try {
        r.open(text.data(), text.size());
        readNamedLists(r, lists);
    } catch (const CStructuredDataText::exception& e) {
        // Lists read before the error are dropped, so a failing text yields the message alone.
        return std::string("!") + e.what();
    }
    std::string out;
    // The expected strings rely on the lists being walked in name order: "b { x } a { y z }" gives
    // a before b.
    for (const auto& [name, items] : lists) {
        out += name + ":";
        for (const std::string& item : items)
            out += " " + item;
        out += ";";
    }
    return out;
}

TEST(NameLists, NamedSectionsOfNames)
{
    const struct {
        const char* text;
        const char* lists; // or "!" and the error's message
    } cases[] = {
        {"", ""},
        {"Foul { f1.wav \"f 2.wav\" }", "Foul: f1.wav f 2.wav;"},
        {"b { x } a { y z }", "a: y z;b: x;"},
        {"Foul { a } FOUL { b } foul { }", "Foul: a b;"}, // a repeated name adds, in any case
        {"Empty { }", "Empty:;"},
        {"stray", "!Section is expected"},
        {"Foul { a } stray", "!Section is expected"},
        {"Foul { a { b } }", "!Opening section while data is expected"},
    };
    for (const auto& c : cases) {
        const std::string got = describeNamedLists(c.text);
        // The + 1 steps over the "!". Only a part of the message is sought, because the reader
        // puts file, line and column before it.
        if (c.lists[0] == '!')
            EXPECT_TRUE(got[0] == '!' && got.find(c.lists + 1) != std::string::npos) << c.text << " -> " << got;
        else
            EXPECT_EQ(got, c.lists) << c.text;
    }
}

TEST(NameLists, FlatListOfNames)
{
    const std::string text = "one.mid two.wav\n\"three four.wav\"";
    CStructuredDataText r;
    r.open(text.data(), text.size());
    EXPECT_EQ(readNameList(r), (std::vector<std::string>{"one.mid", "two.wav", "three four.wav"}));

    const std::string nested = "one.mid { two.wav }";
    // The same reader is opened a second time, so open has to replace the earlier text and
    // position.
    r.open(nested.data(), nested.size());
    try {
        readNameList(r);
        ADD_FAILURE() << "a section in a flat list was accepted";
    } catch (const CStructuredDataText::exception& e) {
        EXPECT_NE(std::string(e.what()).find("Opening section while data is expected"), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace Tk3D
