/*
 * Reads column groups from structured text and maps a table column to its group and its place
 * inside it. Both lookups go through one linear search, which adds up group sizes in order, so the
 * order of the vector decides which columns a group holds. Sums are kept in 64 bits because one
 * grid alone can exceed 32.
 */
#include "engine/ui/ColumnGroups.h"

#include <limits>

#include "engine/text/StructuredDataText.h"

namespace Tk3D::UI {

namespace {

// The group holding `column` and the column's index inside it; null beyond the last group.
const CColumnGroup* findColumnGroup(const std::vector<CColumnGroup>& groups, int32_t column, int64_t& start)
{
    start = 0;
    if (column < 0)
        return nullptr;
    for (const CColumnGroup& group : groups) {
        // With groups of 2 and 6 columns, column 4 passes the first group and is found in the
        // second with `start` 2.
        if (column < start + group.size())
            return &group;
        start += group.size();
    }
    return nullptr;
}

} // namespace

CColumnGroup readColumnGroup(CStructuredDataText& in)
{
    CColumnGroup group;
    in.expectKey("count");
    group.n = in.readInt();
    // The key "shift" does not begin with a digit, so one token of lookahead tells a row from a
    // grid.
    if (in.state() == CStructuredDataText::kElement && !in.token().empty() && in.token()[0] >= '0' &&
        in.token()[0] <= '9') {
        group.kind = CColumnGroup::Kind::Grid;
        group.m = in.readInt();
    }
    if (group.n < 1 || group.m < 1)
        throw CStructuredDataText::exception(in, "A column group's \"count\" must be at least 1");
    in.expectKey("shift");
    float shift[2] = {0, 0};
    in.readFloatGroup(shift, 2);
    group.x = shift[0];
    group.y = shift[1];
    return group;
}

int32_t readColumnGroups(std::vector<CColumnGroup>& groups, CStructuredDataText& in)
{
    int64_t total = 0;
    while (in.state() == CStructuredDataText::kElement) {
        const CColumnGroup group = readColumnGroup(in);
        // Cannot overflow: the total before is within 32 bits, and a group's size is at most the
        // product of two 32-bit counts.
        total += group.size();
        if (total > std::numeric_limits<int32_t>::max())
            throw CStructuredDataText::exception(in, "Too many columns in the column groups");
        // On a later error the groups appended so far stay in the vector.
        groups.push_back(group);
    }
    return int32_t(total);
}

int32_t columnGroupStart(const std::vector<CColumnGroup>& groups, int32_t column)
{
    int64_t start = 0;
    // A negative column gives -1 as well.
    return findColumnGroup(groups, column, start) ? int32_t(start) : -1;
}

CVector3f columnGroupOffset(const std::vector<CColumnGroup>& groups, int32_t column)
{
    int64_t start = 0;
    const CColumnGroup* group = findColumnGroup(groups, column, start);
    if (!group)
        return {0, 0, 0};
    const int64_t j = column - start;
    if (group->kind == CColumnGroup::Kind::Row)
        return {float(j) * group->x, float(j) * group->y, 0};
    // For "count 2 3 shift 50 20" the column with j = 3 is second in the second row: (50, 20).
    return {float(j % group->n) * group->x, float(j / group->n) * group->y, 0};
}

} // namespace Tk3D::UI
