/*
 * Checks how the state sorter regroups batches, by comparing the order of applies and draws in a
 * log. Tests file named batches with the states they need, flush, and read the log. The expected
 * orders follow from the weights that a grouping pass gives to recurring states, and from joining
 * runs being placed directly after their group's head.
 */
#include "engine/render/StateSorter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

using namespace Tk3D;

namespace {

// States and batches that write what they do into one log.
struct Log {
    std::vector<std::string> lines;
};

struct NamedState : CStateSorter::CState {
    NamedState(Log& log, std::string name) : log(log), name(std::move(name)) {}
    void apply() override { log.lines.push_back("apply " + name); }
    Log& log;
    std::string name;
};

struct NamedBatch : CStateSorter::IBatch {
    NamedBatch(Log& log, std::string name) : log(log), name(std::move(name)) {}
    void draw() override { log.lines.push_back("draw " + name); }
    Log& log;
    std::string name;
};

class StateSorterTest : public testing::Test {
protected:
    // One name must give one object, because the sorter recognises a shared state by its address.
    // A deque keeps those addresses valid as it grows.
    NamedState* state(const std::string& name)
    {
        for (auto& s : states)
            if (s.name == name)
                return &s;
        return &states.emplace_back(log, name);
    }
    // Files a batch named `name` needing the given states, in that order.
    void file(const std::string& name, std::initializer_list<const char*> needs)
    {
        for (const char* s : needs)
            sorter.addState(state(s));
        sorter.addBatch(&batches.emplace_back(log, name));
    }

    Log log;
    std::deque<NamedState> states;
    std::deque<NamedBatch> batches;
    CStateSorter sorter;
};

using Lines = std::vector<std::string>;

} // namespace

TEST_F(StateSorterTest, EmptyFlushDrawsNothingAndCounts)
{
    EXPECT_TRUE(sorter.isEmpty());
    // The counter starts at -1 and the constructor's reset raises it to 0.
    EXPECT_EQ(sorter.flushCount(), 0);
    sorter.flush();
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(sorter.flushCount(), 1);
}

TEST_F(StateSorterTest, BatchWithoutStatesIsDrawnInPlace)
{
    // A and B occur once, so their weight stays 0 and no group is formed.
    file("1", {"A"});
    file("2", {});
    file("3", {"B"});
    EXPECT_FALSE(sorter.isEmpty());
    sorter.flush();
    EXPECT_EQ(log.lines, (Lines{"apply A", "draw 1", "draw 2", "apply B", "draw 3"}));
    EXPECT_TRUE(sorter.isEmpty());
}

TEST_F(StateSorterTest, SharedStateIsAppliedOnceLatestBatchFirst)
{
    file("1", {"A"});
    // Batch 1 founds the group of A. Batch 2 then joins directly after the head, which puts it
    // before batch 1.
    file("2", {"A"});
    sorter.flush();
    EXPECT_EQ(log.lines, (Lines{"apply A", "draw 2", "draw 1"}));
}

TEST_F(StateSorterTest, DistinctStatesKeepTheirOrder)
{
    file("1", {"A", "B"});
    file("2", {"C"});
    file("3", {"D", "E"});
    sorter.flush();
    EXPECT_EQ(log.lines, (Lines{"apply A", "apply B", "draw 1", "apply C", "draw 2", "apply D", "apply E", "draw 3"}));
}

TEST_F(StateSorterTest, HeaviestStateHeadsEachLevel)
{
    // Worked example: the first of two equally heavy states founds the group.
    file("1", {"A", "X"});
    // Batch 1 gives A weight 1, batch 2 gives A and Y 0.5 each, and batch 3 gives Y 1, so both end
    // at 1.5. Batch 2 meets A first and joins its group, leaving Y to be applied again for batch
    // 3.
    file("2", {"A", "Y"});
    file("3", {"B", "Y"});
    sorter.flush();
    EXPECT_EQ(log.lines, (Lines{"apply A", "apply Y", "draw 2", "apply X", "draw 1", "apply Y", "apply B", "draw 3"}));
}

TEST_F(StateSorterTest, NestedGroupsFormRecursively)
{
    file("1", {"A", "B"});
    // B recurs most and heads all three, which reverses them to 3, 2, 1. The pass under B then
    // groups 3 and 1 by A, and joining reverses these two again, so 1 is drawn before 3.
    file("2", {"C", "B"});
    file("3", {"A", "B"});
    sorter.flush();
    EXPECT_EQ(log.lines, (Lines{"apply B", "apply A", "draw 1", "draw 3", "apply C", "draw 2"}));
}

TEST_F(StateSorterTest, StateFiledTwiceByOneBatchIsAppliedAgainBeforeIt)
{
    file("1", {"A", "A"});
    file("2", {"A"});
    sorter.flush();
    // One occurrence heads the group; the other stays in the run of batch 1.
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.front(), "apply A");
    const auto draw1 = std::find(log.lines.begin(), log.lines.end(), "draw 1");
    ASSERT_NE(draw1, log.lines.end());
    EXPECT_EQ(*(draw1 - 1), "apply A");
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "draw 2"), 1);
}

TEST_F(StateSorterTest, ReusableAcrossFlushes)
{
    // The state object for A keeps its count and group pointer from the last frame. The new pass
    // number makes the sorter discard them.
    for (int frame = 0; frame < 3; ++frame) {
        log.lines.clear();
        file("1", {"A"});
        file("2", {"A"});
        sorter.flush();
        EXPECT_EQ(log.lines, (Lines{"apply A", "draw 2", "draw 1"})) << "frame " << frame;
    }
    EXPECT_EQ(sorter.flushCount(), 3);
}

TEST_F(StateSorterTest, ManyBatchesEachDrawnExactlyOnce)
{
    const char* names[] = {"A", "B", "C", "D"};
    // Some batches name a state more than once, such as batch 0 with A three times. Only the
    // number of draws is checked, so a run lost or repeated in relinking would show.
    for (int i = 0; i < 200; ++i)
        file(std::to_string(i), {names[i % 4], names[(i / 4) % 4], names[(i * 7) % 4]});
    sorter.flush();
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "draw " + std::to_string(i)), 1) << i;
}
