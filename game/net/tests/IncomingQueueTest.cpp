// The incoming queue between the network's threads and the main thread: its bound, the order of
// applies, a head that is not ready, a computer's leave that such a head does not hold back (nor a
// full queue, nor a producer of that computer's that waits for a place), an apply that leaves the
// session, and a leave while producers are blocked on a full queue.
#include "game/net/IncomingQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "game/net/StdQueueSync.h"
#include "tests/support/Eventually.h"
#ifdef _WIN32
#include "game/net/WinQueueSync_win.h"
#endif

using namespace Tk3D;

namespace {

constexpr uint32_t kPlaces = 192;

struct CQueuedTestMsg {
    std::function<bool()> onApply;
    int32_t from = -1;
    bool leave = false;
    bool notice = false; // a notice of the session other than a leave (its end)
    std::function<void()> onDrop;

    bool apply() { return onApply ? onApply() : true; }
    int32_t sender() const { return from; }
    bool isLeave() const { return leave; }
    bool takesPlace() const { return !leave && !notice; }
    void drop()
    {
        if (onDrop)
            onDrop();
    }
};
using TestMsgPtr = std::shared_ptr<CQueuedTestMsg>;

TestMsgPtr message(std::function<bool()> onApply = {})
{
    auto m = std::make_shared<CQueuedTestMsg>();
    m->onApply = std::move(onApply);
    return m;
}

// What happened to the messages of a test, in order: "applied NAME", "dropped NAME".
struct CJournal {
    std::vector<std::string> lines;
    std::mutex lock;
    void add(const std::string& line)
    {
        std::lock_guard guard(lock);
        lines.push_back(line);
    }
    std::vector<std::string> take()
    {
        std::lock_guard guard(lock);
        return std::exchange(lines, {});
    }
};

// A message from computer `from` that journals its apply and its drop; a held one never applies.
TestMsgPtr sentBy(int32_t from, const std::string& name, CJournal& journal, bool held = false)
{
    auto m = message([&journal, name, held] {
        if (held)
            return false;
        journal.add("applied " + name);
        return true;
    });
    m->from = from;
    m->onDrop = [&journal, name] { journal.add("dropped " + name); };
    return m;
}

// The notice that computer `from` left the session.
TestMsgPtr leaveOf(int32_t from, CJournal& journal)
{
    TestMsgPtr m = sentBy(from, "leave of " + std::to_string(from), journal);
    m->leave = true;
    return m;
}

using Testing::eventually;

// The same logic over standard primitives and, in the Windows build, over the critical section and
// semaphore the game uses.
template <class Sync>
class IncomingQueue : public testing::Test {
protected:
    void expectPlacesBalance() { EXPECT_EQ(sync.freePlaces() + queue.size(), kPlaces); }

    Sync sync{kPlaces};
    CIncomingQueue<TestMsgPtr> queue{sync};
};

#ifdef _WIN32
using QueueSyncKinds = testing::Types<CStdQueueSync, CWinQueueSync>;
#else
using QueueSyncKinds = testing::Types<CStdQueueSync>;
#endif
TYPED_TEST_SUITE(IncomingQueue, QueueSyncKinds);

TYPED_TEST(IncomingQueue, AppliesInArrivalOrderAndGivesPlacesBackInOneBatch)
{
    std::vector<int> order;
    std::vector<uint32_t> freeDuringApply;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(this->queue.push(message([&, i] {
            order.push_back(i);
            freeDuringApply.push_back(this->sync.freePlaces());
            return true;
        })));
    this->expectPlacesBalance();
    this->queue.process();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(freeDuringApply, (std::vector<uint32_t>(3, kPlaces - 3)));
    EXPECT_EQ(this->sync.freePlaces(), kPlaces);
    EXPECT_EQ(this->queue.size(), 0u);
}

TYPED_TEST(IncomingQueue, AHeadThatIsNotReadyHoldsTheRest)
{
    bool ready = false;
    std::vector<int> applied;
    this->queue.push(message([&] {
        if (!ready)
            return false;
        applied.push_back(0);
        return true;
    }));
    this->queue.push(message([&] {
        applied.push_back(1);
        return true;
    }));
    this->queue.process();
    this->queue.process();
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(this->queue.size(), 2u);
    this->expectPlacesBalance();
    ready = true;
    this->queue.process();
    EXPECT_EQ(applied, (std::vector<int>{0, 1}));
    EXPECT_EQ(this->sync.freePlaces(), kPlaces);
}

// A computer that left is not kept waiting by what it sent: a message of its own that holds the
// queue (a simulation sync far ahead of the local physics) and everything else it sent before the
// leave are dropped, and the leave is applied in the same run. Other computers' messages keep
// their order, and one of theirs that holds still holds.
TYPED_TEST(IncomingQueue, ALeaveIsAppliedAtOnceAndWhatItsComputerSentDrops)
{
    CJournal journal;
    for (TestMsgPtr m : {sentBy(7, "sync ahead", journal, true), sentBy(9, "other", journal),
                         sentBy(7, "shot end", journal), leaveOf(7, journal), sentBy(9, "after", journal)})
        ASSERT_TRUE(this->queue.push(m));
    EXPECT_EQ(this->queue.process(), 5u);
    EXPECT_EQ(journal.take(), (std::vector<std::string>{"dropped sync ahead", "dropped shot end", "applied leave of 7",
                                                        "applied other", "applied after"}));
    EXPECT_EQ(this->queue.size(), 0u);
    EXPECT_EQ(this->sync.freePlaces(), kPlaces);

    // Another computer's head holds: the leave goes ahead of it, the head stays.
    for (TestMsgPtr m : {sentBy(9, "held", journal, true), sentBy(8, "late", journal), leaveOf(8, journal)})
        ASSERT_TRUE(this->queue.push(m));
    EXPECT_EQ(this->queue.process(), 2u);
    EXPECT_EQ(journal.take(), (std::vector<std::string>{"dropped late", "applied leave of 8"}));
    EXPECT_EQ(this->queue.size(), 1u);
    this->expectPlacesBalance();
    this->queue.clear();
    EXPECT_EQ(this->sync.freePlaces(), kPlaces);
}

// A computer that fills every place behind a message that holds, and then leaves (the session ends
// first when it hosted it): the notices are let in without a place and the leave is taken at once,
// and every place comes back.
TYPED_TEST(IncomingQueue, ALeaveNeedsNoPlaceInAFullQueue)
{
    CJournal journal;
    ASSERT_TRUE(this->queue.push(sentBy(7, "sync ahead", journal, true)));
    for (uint32_t i = 1; i < kPlaces; ++i)
        ASSERT_TRUE(this->queue.push(sentBy(7, "flood", journal)));
    EXPECT_EQ(this->queue.process(), 0u);
    ASSERT_EQ(this->sync.freePlaces(), 0u);
    TestMsgPtr sessionEnd = sentBy(-1, "session end", journal);
    sessionEnd->notice = true;
    std::atomic<int> pushed = 0;
    std::thread network([&] {
        for (TestMsgPtr m : {sessionEnd, leaveOf(7, journal)})
            pushed += this->queue.push(m) ? 1 : 0;
    });
    const bool inWithoutAPlace = eventually([&] { return pushed == 2; });
    if (!inWithoutAPlace)
        this->queue.beginClosing(); // lets the waiting network thread go
    network.join();
    ASSERT_TRUE(inWithoutAPlace) << "a notice waited for a place";
    EXPECT_EQ(this->queue.process(), kPlaces + 2);
    const std::vector<std::string> lines = journal.take();
    ASSERT_EQ(lines.size(), kPlaces + 2);
    EXPECT_EQ(lines.front(), "dropped sync ahead");
    EXPECT_EQ(lines[kPlaces], "applied leave of 7");
    EXPECT_EQ(lines.back(), "applied session end");
    EXPECT_EQ(this->queue.size(), 0u);
    EXPECT_EQ(this->sync.freePlaces(), kPlaces);

    // Emptied with the session, a leave gives back no place it did not take.
    ASSERT_TRUE(this->queue.push(sentBy(9, "one", journal)));
    ASSERT_TRUE(this->queue.push(leaveOf(9, journal)));
    EXPECT_EQ(this->queue.clear(), 2u);
    EXPECT_EQ(this->sync.freePlaces(), kPlaces);
}

// A producer of a computer that left waited for a place on the full queue its messages hold: once
// the leave is in, it gets a place when the leave's run gives them back, and its message goes
// unapplied, as everything that computer sent.
TYPED_TEST(IncomingQueue, WhatAComputerThatLeftPushesLaterIsDropped)
{
    CJournal journal;
    ASSERT_TRUE(this->queue.push(sentBy(7, "sync ahead", journal, true)));
    for (uint32_t i = 1; i < kPlaces; ++i)
        ASSERT_TRUE(this->queue.push(sentBy(7, "flood", journal)));
    std::atomic<int> late = -1;
    std::thread network([&] { late = this->queue.push(sentBy(7, "late", journal)) ? 1 : 0; });
    ASSERT_TRUE(eventually([&] { return this->sync.waiting() == 1; })) << "the producer does not wait";
    ASSERT_TRUE(this->queue.push(leaveOf(7, journal)));
    EXPECT_EQ(this->queue.process(), kPlaces + 1);
    network.join();
    EXPECT_EQ(late, 0) << "the message of a computer that left was let in";
    this->queue.process();
    const std::vector<std::string> lines = journal.take();
    ASSERT_EQ(lines.size(), kPlaces + 2);
    EXPECT_EQ(lines[kPlaces], "applied leave of 7");
    EXPECT_EQ(lines.back(), "dropped late");
    EXPECT_EQ(this->queue.size(), 0u);
    EXPECT_EQ(this->sync.freePlaces(), kPlaces);

    // Another computer's messages still go in; the next session takes the same ids again.
    ASSERT_TRUE(this->queue.push(sentBy(9, "other", journal)));
    EXPECT_EQ(this->queue.clear(), 1u);
    ASSERT_TRUE(this->queue.push(sentBy(7, "next session", journal)));
    this->queue.process();
    EXPECT_EQ(journal.take(), (std::vector<std::string>{"applied next session"}));
}

TYPED_TEST(IncomingQueue, ARunAppliesAtMostAFullQueueHoweverFastAProducerPushes)
{
    std::atomic<uint32_t> applied = 0;
    std::thread flood([&] {
        while (this->queue.push(message([&] {
            ++applied;
            return true;
        }))) {
        }
    });
    ASSERT_TRUE(eventually([&] { return this->sync.freePlaces() == 0 && this->sync.waiting() == 1; }));
    EXPECT_EQ(this->queue.process(), kPlaces) << "places come back only when the run ends";
    EXPECT_EQ(applied.load(), kPlaces);
    ASSERT_TRUE(eventually([&] { return this->sync.freePlaces() == 0 && this->sync.waiting() == 1; }));
    EXPECT_EQ(this->queue.process(10), 10u) << "a smaller budget";
    EXPECT_EQ(applied.load(), kPlaces + 10);
    this->queue.beginClosing(); // the blocked producer gives up
    flood.join();
    EXPECT_GE(this->queue.size(), kPlaces - 10);
    EXPECT_LE(this->queue.size(), kPlaces) << "never past its places";
    this->queue.clear();
    this->queue.reopen();
    EXPECT_EQ(this->sync.freePlaces(), kPlaces);
}

TYPED_TEST(IncomingQueue, TheOneHundredAndNinetyThirdPushWaitsForPlaces)
{
    for (uint32_t i = 0; i < kPlaces; ++i)
        ASSERT_TRUE(this->queue.push(message()));
    EXPECT_EQ(this->sync.freePlaces(), 0u);
    std::atomic<bool> pushed = false;
    std::thread producer([&] { pushed = this->queue.push(message()); });
    ASSERT_TRUE(eventually([&] { return this->sync.waiting() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(pushed);
    EXPECT_EQ(this->queue.size(), kPlaces);

    this->queue.process();
    producer.join();
    EXPECT_TRUE(pushed);
    EXPECT_EQ(this->queue.size(), 1u);
    this->expectPlacesBalance();
}

TYPED_TEST(IncomingQueue, AnApplyThatLeavesTheSessionEndsTheRun)
{
    bool laterApplied = false;
    this->queue.push(message());
    this->queue.push(message([&] {
        this->queue.beginClosing();
        EXPECT_EQ(this->queue.clear(), 2u); // itself and the one behind it
        return true;
    }));
    this->queue.push(message([&] {
        laterApplied = true;
        return true;
    }));
    this->queue.process();
    EXPECT_FALSE(laterApplied);
    EXPECT_EQ(this->queue.size(), 0u);
    EXPECT_EQ(this->sync.freePlaces(), kPlaces);

    // The next session.
    EXPECT_FALSE(this->queue.push(message()));
    this->queue.reopen();
    EXPECT_TRUE(this->queue.push(message()));
    this->expectPlacesBalance();
}

TYPED_TEST(IncomingQueue, LeavingReleasesBlockedProducersAndKeepsTheirMessagesOut)
{
    for (uint32_t i = 0; i < kPlaces; ++i)
        ASSERT_TRUE(this->queue.push(message()));
    std::atomic<int> applied = 0;
    std::atomic<int> dropped = 0;
    std::vector<std::thread> producers;
    for (int i = 0; i < 4; ++i)
        producers.emplace_back([&] {
            if (!this->queue.push(message([&] {
                    ++applied;
                    return true;
                })))
                ++dropped;
        });
    ASSERT_TRUE(eventually([&] { return this->sync.waiting() == 4; }));

    // Closing alone releases them: no place is given back before they have given up.
    this->queue.beginClosing();
    EXPECT_TRUE(eventually([&] { return dropped == 4; }));
    EXPECT_EQ(this->queue.clear(), kPlaces);
    for (auto& producer : producers)
        producer.join();
    EXPECT_EQ(dropped, 4);
    EXPECT_EQ(this->queue.size(), 0u);
    EXPECT_EQ(this->sync.freePlaces(), kPlaces);
    this->queue.process();
    EXPECT_EQ(applied, 0);
}

// The places of standard primitives, with a gate a producer waits at before it waits for a place:
// the test holds it there while the session is left and the next one begins.
class CGatedQueueSync final : public IQueueSync {
public:
    explicit CGatedQueueSync(uint32_t capacity) : m_sync(capacity) {}
    void lock() override { m_sync.lock(); }
    void unlock() override { m_sync.unlock(); }
    bool acquirePlace() override
    {
        std::unique_lock guard(m_gateLock);
        ++m_atGate;
        m_gateChanged.notify_all();
        m_gateChanged.wait(guard, [this] { return m_open; });
        guard.unlock();
        return m_sync.acquirePlace();
    }
    void releasePlaces(uint32_t count) override { m_sync.releasePlaces(count); }
    void signalClosing() override { m_sync.signalClosing(); }
    void reopen() override { m_sync.reopen(); }
    bool closing() const override { return m_sync.closing(); }
    uint32_t freePlaces() const override { return m_sync.freePlaces(); }
    uint32_t waiting() const override { return m_sync.waiting(); }

    void waitForProducer()
    {
        std::unique_lock guard(m_gateLock);
        m_gateChanged.wait(guard, [this] { return m_atGate > 0; });
    }
    void open()
    {
        {
            std::lock_guard guard(m_gateLock);
            m_open = true;
        }
        m_gateChanged.notify_all();
    }

private:
    CStdQueueSync m_sync;
    std::mutex m_gateLock;
    std::condition_variable m_gateChanged;
    int m_atGate = 0;
    bool m_open = false;
};

// A producer of the session that was left, which reaches its wait for a place only once the next
// session has begun, drops its message: nothing of an old session gets into the next.
TEST(IncomingQueueSessions, AProducerThatBeganBeforeALeaveDropsItsMessage)
{
    CGatedQueueSync sync(kPlaces);
    CIncomingQueue<TestMsgPtr> queue(sync);
    std::atomic<int> pushed = -1;
    std::thread producer([&] { pushed = queue.push(message()) ? 1 : 0; });
    sync.waitForProducer();
    queue.beginClosing();
    queue.clear();
    queue.reopen();
    sync.open();
    producer.join();
    EXPECT_EQ(pushed, 0);
    EXPECT_EQ(queue.size(), 0u);
    EXPECT_EQ(sync.freePlaces(), kPlaces);
    EXPECT_TRUE(queue.push(message())) << "the next session's producers go in";
}

// Producers on several threads against a consumer that sometimes is not ready and sometimes empties
// the queue: every message is applied once or dropped by an emptying, and the places balance.
TYPED_TEST(IncomingQueue, PlacesBalanceUnderConcurrentUse)
{
    constexpr int kProducers = 4;
    constexpr int kEach = 500;
    std::atomic<int> applied = 0;
    std::atomic<int> refused = 0;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i) {
                const bool hesitate = (i + p) % 7 == 0;
                auto tries = std::make_shared<int>(0);
                if (!this->queue.push(message([&, hesitate, tries] {
                        if (hesitate && (*tries)++ == 0)
                            return false;
                        ++applied;
                        return true;
                    })))
                    ++refused;
            }
        });
    int emptied = 0;
    for (int round = 0; applied + emptied + refused < kProducers * kEach; ++round) {
        this->queue.process();
        if (round % 97 == 0)
            emptied += int(this->queue.clear());
        std::this_thread::yield();
    }
    for (auto& producer : producers)
        producer.join();
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(applied + emptied, kProducers * kEach);
    EXPECT_EQ(this->sync.freePlaces(), kPlaces);
}

} // namespace
