/*
 * Checks that help lines combine the text table's formats with the names of the keys bound at the
 * time of the call. A fixture fills the global text table, helpLines asks a key-name function
 * about its key codes, and the test compares chosen lines before and after one binding changes.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/text/StructuredDataText.h"
#include "engine/text/TextTable.h"
#include "game/menus/HelpLines.h"

namespace Tk3D {
namespace {

class HelpLinesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // help_N becomes lines[N - 1], so the text of help_8 is checked as lines[7].
        const std::string text = "help_1 \"Turn\"\nhelp_2 \"Hold %s, %s strikes\"\nhelp_3 \"%s %s\"\n"
                                 "help_4 \"%s %s %s\"\nhelp_5 \"%s behind, %s above\"\nhelp_6 \"%s lines\"\n"
                                 "help_7 \"in hand: %s\"\nhelp_8 \"%s next choice, %s takes it\"\n"
                                 "help_9 \"Shift\"\nhelp_10 \"%s menu, %s help\"\n";
        CStructuredDataText strings;
        strings.open(text.data(), text.size());
        loadTextTable(globalTextTable(), strings);
    }
    // The table is global, so it is emptied here to keep these strings out of other tests.
    void TearDown() override { globalTextTable() = JTextTable(); }
};

TEST_F(HelpLinesTest, LinesNameTheKeysBoundToTheirActionsNow)
{
    std::map<uint32_t, std::string> keys = {{0x4, "S"},        {0x3, "Left button"}, {0x20000002, "A"},
                                            {0x20000001, "X"}, {0x20000003, "Tab"},  {0x20000004, "Return"},
                                            {0x8, "M"},        {0x20000000, "T"},    {0x20000006, "Escape"},
                                            {0x20000005, "F1"}};
    // keys is captured by reference, so the later change to "K" reaches this same function. A code
    // that is not in the map gives an empty name.
    auto keyName = [&](uint32_t code) { return keys.count(code) ? keys[code] : std::string(); };
    std::vector<std::string> lines = helpLines(keyName);
    ASSERT_EQ(lines.size(), size_t(kHelpLineCount));
    EXPECT_EQ(lines[0], "Turn");
    EXPECT_EQ(lines[1], "Hold S, Left button strikes");
    EXPECT_EQ(lines[4], "A behind, X above");
    EXPECT_EQ(lines[6], "in hand: M");
    // Tab takes the next rule choice; the camera keys are others.
    EXPECT_EQ(lines[7], "Tab next choice, Return takes it");
    EXPECT_EQ(lines[9], "Escape menu, F1 help");
    // An unbound action shows "-".
    EXPECT_EQ(lines[2], "- -");

    // Another key for taking the rule choice: the page says so.
    keys[0x20000004] = "K";
    lines = helpLines(keyName);
    EXPECT_EQ(lines[7], "Tab next choice, K takes it");
}

} // namespace
} // namespace Tk3D
