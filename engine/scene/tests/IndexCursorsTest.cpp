/*
 * Checks that index-based walks over a list stay right while items are erased. A Walk counts as
 * running while it is in scope, and code that erases an item must report the index so that running
 * walks can adjust.
 */
#include "engine/scene/IndexCursors.h"

#include <gtest/gtest.h>

#include <vector>

using Tk3D::CIndexCursors;

TEST(IndexCursors, NestedWalksFollowARemovalMadeInsideTheInnerWalk)
{
    std::vector<int> items{0, 1, 2, 3, 4};
    CIndexCursors cursors;
    std::vector<int> outerSeen, innerSeen;
    auto erase = [&](std::size_t index) {
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
        // When item 1 goes, the outer index is 3 and the inner one 2. They drop to 2 and 1, so 3
        // and 2 are read next and nothing is skipped.
        cursors.erased(index);
    };
    CIndexCursors::Walk outer(cursors);
    while (outer.index < items.size()) {
        const int item = items[outer.index++];
        outerSeen.push_back(item);
        if (item != 2)
            continue;
        // A re-entrant walk over the same list removes the item before the outer cursor.
        CIndexCursors::Walk inner(cursors);
        while (inner.index < items.size()) {
            const int nested = items[inner.index++];
            innerSeen.push_back(nested);
            if (nested == 1)
                erase(inner.index - 1);
        }
    }
    EXPECT_EQ(outerSeen, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(innerSeen, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(items, (std::vector<int>{0, 2, 3, 4}));
}

TEST(IndexCursors, FinishedWalksNoLongerMove)
{
    CIndexCursors cursors;
    {
        CIndexCursors::Walk walk(cursors);
        EXPECT_TRUE(cursors.walking());
    }
    EXPECT_FALSE(cursors.walking());
    cursors.erased(0);
}
