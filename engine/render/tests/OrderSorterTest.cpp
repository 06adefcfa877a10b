/*
 * Checks that batches filed with a point are drawn by decreasing squared distance and that a flush
 * leaves the sorter empty. Recorded batches append themselves to a shared list when drawn, so the
 * list shows the draw order and repeats.
 */
#include "engine/render/OrderSorter.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace Tk3D;

namespace {

struct Recorded : IRenderContext::COrderedBatch {
    explicit Recorded(std::vector<const Recorded*>& drawn) : drawn(drawn) {}
    void draw() override { drawn.push_back(this); }
    std::vector<const Recorded*>& drawn;
};

} // namespace

TEST(OrderSorter, DepthIsSquaredDistance)
{
    std::vector<const Recorded*> drawn;
    Recorded b(drawn);
    COrderSorter sorter;
    sorter.add({1, 2, 2}, &b);
    EXPECT_EQ(b.depth, 9.0f);
}

TEST(OrderSorter, FarthestIsDrawnFirst)
{
    std::vector<const Recorded*> drawn;
    Recorded nearer(drawn), farther(drawn);
    COrderSorter sorter;
    EXPECT_TRUE(sorter.isEmpty());
    sorter.add({0, 0, 2}, &nearer);  // depth 4
    sorter.add({0, 3, 0}, &farther); // depth 9
    sorter.flush();
    EXPECT_EQ(drawn, (std::vector<const Recorded*>{&farther, &nearer}));
    EXPECT_TRUE(sorter.isEmpty());
}

TEST(OrderSorter, EmptyFlushDrawsNothing)
{
    COrderSorter sorter;
    sorter.flush();
    EXPECT_TRUE(sorter.isEmpty());
}

TEST(OrderSorter, BatchAddedTwiceIsDrawnTwiceWithLastDepth)
{
    std::vector<const Recorded*> drawn;
    Recorded a(drawn), b(drawn);
    COrderSorter sorter;
    sorter.add({0, 0, 1}, &a);
    sorter.add({0, 0, 2}, &b);
    // The depth lives in the batch, not in the list entry, so this overwrites the earlier 1 with 9
    // and both entries of a sort ahead of b at 4.
    sorter.add({0, 0, 3}, &a);
    sorter.flush();
    EXPECT_EQ(drawn, (std::vector<const Recorded*>{&a, &a, &b}));
    EXPECT_EQ(a.depth, 9.0f);
}

TEST(OrderSorter, SortsLargeSetsWithDuplicates)
{
    // Sizes on both sides of the selection threshold, with many equal depths.
    for (int count : {2, 7, 8, 9, 17, 100, 1000}) {
        std::mt19937 rng(static_cast<unsigned>(count));
        std::vector<const Recorded*> drawn;
        // The copies all refer to the same drawn list. The vector must not grow after this,
        // because the sorter holds pointers to its elements.
        std::vector<Recorded> batches(static_cast<size_t>(count), Recorded(drawn));
        COrderSorter sorter;
        // The values 0 to 9 give at most ten different depths.
        for (auto& b : batches)
            sorter.add({static_cast<float>(rng() % 10), 0, 0}, &b);
        sorter.flush();
        ASSERT_EQ(drawn.size(), batches.size());
        for (size_t i = 1; i < drawn.size(); ++i)
            EXPECT_GE(drawn[i - 1]->depth, drawn[i]->depth) << "count " << count << " at " << i;
    }
}
