#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>

#include "platform/dplay8/ThreadGroup.h"
#include "tests/support/Eventually.h"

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

// Connections come and go one after the other: their bodies run on the one thread that ran the
// first (no new thread, whose stack the platform would clear anew); a body started while the
// others run gets a thread of its own; and stopAndJoin ends the threads that wait.
TEST(ThreadGroup, AThreadThatRanItsBodyRunsTheNext)
{
    CThreadGroup group;
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::atomic<int> ran{0};
    auto record = [&] {
        std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
        ++ran;
    };
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(group.start(record));
        ASSERT_TRUE(Testing::eventually([&] { return ran == i + 1 && group.waitingThreads() == 1; }));
    }
    EXPECT_EQ(threads.size(), 1u) << "a thread each";

    std::atomic<bool> release{false};
    ASSERT_TRUE(group.start([&] {
        record();
        while (!release)
            std::this_thread::yield();
    }));
    ASSERT_TRUE(Testing::eventually([&] { return ran == 21; }));
    ASSERT_TRUE(group.start(record));
    ASSERT_TRUE(Testing::eventually([&] { return ran == 22; }));
    EXPECT_EQ(threads.size(), 2u) << "the body that waits holds its thread";
    release = true;
    ASSERT_TRUE(Testing::eventually([&] { return group.waitingThreads() == 2; }));
    group.stopAndJoin();
    EXPECT_EQ(group.waitingThreads(), 0u);
}

} // namespace
} // namespace Tk3D::Net
