#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "platform/dplay8/ThreadGroup.h"

namespace Tk3D::Net {
namespace {

TEST(ThreadGroup, StopAndJoinWaitsForEveryThreadIncludingThoseStartedByThreads)
{
    CThreadGroup group;
    std::atomic<int> started{0}, finished{0};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(group.start([&] {
            group.start([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                ++finished;
            });
            ++started;
        }));
    }
    while (started < 4)
        std::this_thread::yield();
    group.stopAndJoin();
    EXPECT_EQ(finished.load(), 4);
}

TEST(ThreadGroup, RefusesThreadsWhileStoppedUntilReopened)
{
    CThreadGroup group;
    group.stopAndJoin();
    bool ran = false;
    EXPECT_FALSE(group.start([&] { ran = true; }));
    group.reopen();
    EXPECT_TRUE(group.start([&] { ran = true; }));
    group.stopAndJoin();
    EXPECT_TRUE(ran);
}

TEST(ThreadGroup, KnowsItsOwnThreads)
{
    CThreadGroup group, other;
    EXPECT_FALSE(group.isCurrentThreadMember());
    std::atomic<bool> inGroup{false}, inOther{true};
    group.start([&] {
        inGroup = group.isCurrentThreadMember();
        inOther = other.isCurrentThreadMember();
    });
    group.stopAndJoin();
    EXPECT_TRUE(inGroup);
    EXPECT_FALSE(inOther);
}

} // namespace
} // namespace Tk3D::Net
