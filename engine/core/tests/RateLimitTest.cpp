#include <gtest/gtest.h>

#include "engine/core/RateLimit.h"

namespace Tk3D {
namespace {

TEST(PerSecondLimit, AllowsTheLimitInEachWindowAndTellsTheRefusedOnceWithTheNextAllowedEvent)
{
    CPerSecondLimit limit(3);
    std::vector<bool> allowed;
    std::vector<bool> first;
    for (int i = 0; i < 6; ++i) {
        const CPerSecondLimit::Verdict v = limit.admit(10);
        allowed.push_back(v.allowed);
        first.push_back(v.firstRefusal);
        EXPECT_EQ(v.refusedBefore, 0u);
    }
    EXPECT_EQ(allowed, (std::vector<bool>{true, true, true, false, false, false}));
    EXPECT_EQ(first, (std::vector<bool>{false, false, false, true, false, false}));
    EXPECT_TRUE(limit.counts(10));
    EXPECT_FALSE(limit.counts(11));

    // The next window starts afresh; its first event carries the three refused before.
    CPerSecondLimit::Verdict v = limit.admit(11);
    EXPECT_TRUE(v.allowed);
    EXPECT_EQ(v.refusedBefore, 3u);
    EXPECT_EQ(limit.admit(11).refusedBefore, 0u);
    limit.admit(11);
    EXPECT_FALSE(limit.admit(11).allowed);
    // Refusals of several windows add up until an event is allowed.
    v = limit.admit(14);
    EXPECT_TRUE(v.allowed);
    EXPECT_EQ(v.refusedBefore, 1u);
}

TEST(PerSecondLimit, TheRefusedOfAWindowAreHandedOutOnceWhenItHasEnded)
{
    CPerSecondLimit limit(1);
    limit.admit(5);
    limit.admit(5);
    limit.admit(5);
    EXPECT_EQ(limit.takeRefusedBefore(5), 0u) << "the window lasts";
    EXPECT_EQ(limit.takeRefusedBefore(6), 2u);
    EXPECT_EQ(limit.takeRefusedBefore(7), 0u);
    // Told once: the next allowed event carries none of them.
    EXPECT_EQ(limit.admit(7).refusedBefore, 0u);
}

TEST(PerSecondLimit, ALimitOfZeroRefusesEverythingAndCountsIt)
{
    CPerSecondLimit limit(0);
    const CPerSecondLimit::Verdict v = limit.admit(1);
    EXPECT_FALSE(v.allowed);
    EXPECT_TRUE(v.firstRefusal);
    EXPECT_FALSE(limit.admit(1).firstRefusal);
    EXPECT_TRUE(limit.admit(2).firstRefusal);
}

} // namespace
} // namespace Tk3D
