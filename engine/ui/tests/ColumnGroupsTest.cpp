// Column groups of scroll tables: reading the items, the total, each column's group and place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/text/StructuredDataText.h"
#include "engine/ui/ColumnGroups.h"

namespace Tk3D::UI {
namespace {

// Feeds short texts to the reader of column groups, then checks which group a column falls in and
// how far it is shifted there. groupsOf reads the groups between beginSection and endSection and
// sets the total only when the read succeeded, since a parse error leaves it by an exception. The
// tests query the finished list with columnGroupStart and columnGroupOffset, or look at the
// exception's message.
std::vector<CColumnGroup> groupsOf(const std::string& text, int32_t* total = nullptr)
{
    CStructuredDataText in;
    in.open(text.data(), text.size());
    in.beginSection();
    std::vector<CColumnGroup> groups;
    const int32_t n = readColumnGroups(groups, in);
    in.endSection();
    if (total)
        *total = n;
    return groups;
}

TEST(ColumnGroupsTest, RowsAndGridsFollowOneAnother)
{
    int32_t total = 0;
    const std::vector<CColumnGroup> groups = groupsOf("{ count 2 shift 100 0 count 2 3 shift { 50 20 } }", &total);
    EXPECT_EQ(total, 8);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].kind, CColumnGroup::Kind::Row);
    EXPECT_EQ(groups[1].kind, CColumnGroup::Kind::Grid);
    EXPECT_EQ(groups[1].n, 2);
    EXPECT_EQ(groups[1].m, 3);

    // start is the group's first column, and the offset counts from there: column 7 in the grid
    // starting at 2 has j = 5, so x = (5 mod 2) x 50 = 50 and y = (5 div 2) x 20 = 40. Column 8 is
    // one past the total and, like -1, gives start -1 and a zero offset.
    struct Case {
        int32_t column, start;
        float x, y;
    } cases[] = {
        {0, 0, 0, 0},   {1, 0, 100, 0}, {2, 2, 0, 0},
        {3, 2, 50, 0},  {4, 2, 0, 20},  {5, 2, 50, 20}, // j = 3: (3 mod 2) x 50, (3 div 2) x 20
        {7, 2, 50, 40}, {8, -1, 0, 0},  {-1, -1, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(columnGroupStart(groups, c.column), c.start) << c.column;
        const CVector3f offset = columnGroupOffset(groups, c.column);
        EXPECT_FLOAT_EQ(offset.x, c.x) << c.column;
        EXPECT_FLOAT_EQ(offset.y, c.y) << c.column;
        EXPECT_FLOAT_EQ(offset.z, 0) << c.column;
    }
}

TEST(ColumnGroupsTest, AnEmptySectionHoldsNoColumns)
{
    // Starts at -1, so the 0 expected below can only have come from the reader.
    int32_t total = -1;
    EXPECT_TRUE(groupsOf("{ }", &total).empty());
    EXPECT_EQ(total, 0);
}

TEST(ColumnGroupsTest, BadItemsFailWithThePosition)
{
    // message is a fragment of the expected error. In the last case 65536 x 65536 = 2^32, more
    // than an int32_t total can hold.
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {"{ count 0 shift 1 1 }", "\"count\" must be at least 1"},
        {"{ count 2 -1 shift 1 1 }", "Expected \"shift\""}, // a second count begins with a digit
        {"{ count 2 0 shift 1 1 }", "\"count\" must be at least 1"},
        {"{ count 2 shift 1 }", "past the end"},
        {"{ size 2 shift 1 1 }", "Expected \"count\", got \"size\""},
        {"{ count 65536 65536 shift 1 1 }", "Too many columns"},
    };
    for (const Case& c : cases) {
        try {
            groupsOf(c.text);
            ADD_FAILURE() << c.text;
        } catch (const CStructuredDataText::exception& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.message), std::string::npos) << c.text << ": " << what;
            EXPECT_NE(what.find("line 1"), std::string::npos) << what;
        }
    }
}

} // namespace
} // namespace Tk3D::UI
