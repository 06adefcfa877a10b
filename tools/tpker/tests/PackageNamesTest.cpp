// Next package numbers and file-name patterns.
#include <gtest/gtest.h>

#include "tools/tpker/PackageNames.h"

namespace TPKer {
namespace {

// When error is set, expected holds the text of the exception instead of a file name.
struct NextCase {
    const char* templateName;
    std::vector<std::string> found;
    const char* expected; // or the error
    bool error = false;
};

// The greatest name is chosen without regard to case or listing order, and its leading digits plus
// one give the number. Its own spelling of the stem is kept, while the extension comes from the
// template: DATA0003.TPK leads to DATA0004.tpk. Gaps are not filled: 0000 and 0003 give 0004, and
// a 9999 is an error even when lower numbers are free.
TEST(PackageNames, NextNumberFollowsTheGreatestName)
{
    const NextCase cases[] = {
        {"data????.tpk", {}, "data0000.tpk"},
        {"data????.tpk", {"data0000.tpk", "data0003.tpk"}, "data0004.tpk"},
        {"data????.tpk", {"data0003.tpk", "data0000.tpk"}, "data0004.tpk"},
        {"data????.tpk", {"data0000.tpk"}, "data0001.tpk"},
        {"data????.tpk", {"DATA0003.TPK", "data0001.tpk"}, "DATA0004.tpk"},
        {"data????.tpk", {"data9998.tpk"}, "data9999.tpk"},
        {"data????.tpk", {"data00x7.tpk", "data0001.tpk"}, "data0002.tpk"}, // leading digits "00", taken 0001
        {"data????.tpk", {"dataxxxx.tpk"}, "data0001.tpk"},
        {"????.tpk", {"0041.tpk"}, "0042.tpk"},
        {"data????", {"data0002"}, "data0003"},
        {"data????.tpk",
         {"data9999.tpk"},
         "No package number is left for the template \"data????.tpk\": the next one would pass 9999",
         true},
        {"data????.tpk",
         {"data0000.tpk", "data9999.tpk", "data0005.tpk"},
         "No package number is left for the template \"data????.tpk\": the next one would pass 9999",
         true},
        {"data.tpk", {}, "Invalid package file template", true},
        {"data???.tpk", {}, "Invalid package file template", true},
        {"d?ta????.tpk", {}, "Invalid package file template", true},
        {"data????.t?k", {}, "Invalid package file template", true},
        {"data??????.tpk", {}, "Invalid package file template", true},
    };
    for (const NextCase& c : cases) {
        const std::string label = std::string(c.templateName) + " " + testing::PrintToString(c.found);
        try {
            EXPECT_EQ(nextPackageFileName(c.templateName, c.found), c.expected) << label;
            // Reached only when nothing was raised, so it catches a row that should have failed.
            // Exceptions of another type are not caught here and fail the test.
            EXPECT_FALSE(c.error) << label;
        } catch (const CPackageNameError& e) {
            EXPECT_TRUE(c.error) << label << ": " << e.what();
            EXPECT_EQ(std::string(e.what()), c.expected) << label;
        }
    }
}

// A "*" may stand for no characters at all and must be able to try again: for abcabd and "*abd"
// the first "ab" leads nowhere, and the match is found from the second. An empty pattern does not
// match a name that has characters.
TEST(PackageNames, PatternsMatchWholeNamesWithoutCase)
{
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"data0001.tpk", "data????.tpk", true},
        {"DATA0001.TPK", "data????.tpk", true},
        {"data001.tpk", "data????.tpk", false}, // '?' is exactly one character
        {"data00001.tpk", "data????.tpk", false},
        {"data0001.tpk.bak", "data????.tpk", false},
        {"data0001.tpk", "*.tpk", true},
        {"data0001.tpk", "data*", true},
        {"data0001.tpk", "*", true},
        {"", "*", true},
        {"a.b.c", "*.c", true},
        {"a.b.c", "*.b", false},
        {"abcabd", "*abd", true},
        {"data0001.tpk", "d*1.t?k", true},
        {"x", "", false},
    };
    for (const auto& [name, pattern, expected] : cases)
        EXPECT_EQ(matchesPattern(name, pattern), expected) << name << " ~ " << pattern;
}

// Both kinds of slash separate, and the folder keeps its last one, so folder and file name can
// simply be joined again. A lone separator at the very start gives an empty folder, just like no
// separator.
TEST(PackageNames, PathsSplitAfterTheLastSeparator)
{
    EXPECT_EQ(splitPath("C:\\out\\data????.tpk").folder, "C:\\out\\");
    EXPECT_EQ(splitPath("C:\\out\\data????.tpk").fileName, "data????.tpk");
    EXPECT_EQ(splitPath("out/sub\\x.tpk").folder, "out/sub\\");
    EXPECT_EQ(splitPath("x.tpk").folder, "");
    EXPECT_EQ(splitPath("\\x.tpk").folder, "");
    EXPECT_EQ(splitPath("\\x.tpk").fileName, "x.tpk");
}

} // namespace
} // namespace TPKer
