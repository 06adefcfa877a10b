#include <gtest/gtest.h>

#include <vector>

#include "platform/dplay8/Endpoint.h"
#include "platform/dplay8/HostLimits.h"

namespace Tk3D::Net {
namespace {

const uint32_t kIpA = ipOf(10, 0, 0, 1), kIpB = ipOf(10, 0, 0, 2), kIpC = ipOf(10, 0, 0, 3), kIpD = ipOf(10, 0, 0, 4),
               kIpE = ipOf(10, 0, 0, 5);

std::vector<uint32_t> times(std::initializer_list<std::pair<uint32_t, size_t>> runs)
{
    std::vector<uint32_t> out;
    for (const auto& [ip, n] : runs)
        out.insert(out.end(), n, ip);
    return out;
}

TEST(HostLimits, JoiningConnectionsAreCappedPerAddressAndAFullHostMakesRoomForAnotherAddress)
{
    const std::vector<uint32_t> fourFours = times({{kIpC, 4}, {kIpA, 4}, {kIpB, 4}, {kIpD, 4}});
    const std::vector<uint32_t> unequal = times({{kIpB, 1}, {kIpA, 4}, {kIpC, 4}, {kIpD, 4}, {kIpE, 3}});
    std::vector<uint32_t> pairs;
    for (uint8_t i = 1; i <= 8; ++i)
        pairs.insert(pairs.end(), 2, ipOf(10, 0, 0, i));
    struct Case {
        const char* name;
        std::vector<uint32_t> joining; // oldest first
        size_t ending;                 // ended to make room, still closing
        uint32_t from;
        JoiningAdmission expected;
    };
    const std::vector<Case> cases = {
        {"nobody joining", {}, 0, kIpA, {true, std::nullopt}},
        {"one place left for the address", times({{kIpA, 3}, {kIpB, 1}}), 0, kIpA, {true, std::nullopt}},
        {"the address at its limit", times({{kIpB, 1}, {kIpA, 4}}), 0, kIpA, {false, std::nullopt}},
        {"places left while others close",
         times({{kIpA, 4}, {kIpB, 4}}),
         kMaxJoiningEnding,
         kIpC,
         {true, std::nullopt}},
        {"full: the oldest of the largest holder goes", unequal, 0, ipOf(10, 0, 0, 6), {true, 1}},
        {"full, equal holders: the oldest connection's address", fourFours, 0, kIpE, {true, 0}},
        {"full while enough others close", fourFours, kMaxJoiningEnding, kIpE, {false, std::nullopt}},
        {"full: a holder with one more than the newcomer would have keeps its places",
         pairs,
         0,
         kIpA,
         {false, std::nullopt}},
        {"full of pairs: a new address takes the oldest place", pairs, 0, ipOf(10, 0, 0, 9), {true, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JoiningAdmission a = admitJoining(c.joining, c.ending, c.from);
        EXPECT_EQ(a.accept, c.expected.accept);
        EXPECT_EQ(a.evict, c.expected.evict);
    }
}

TEST(HostLimits, SearchRepliesAreLimitedPerAddressAndInAll)
{
    CSearchReplyLimits limits;
    using Verdict = CSearchReplyLimits::Verdict;
    // One address: four answers a second; the first refusal is told once.
    for (uint32_t i = 0; i < kMaxRepliesPerAddress; ++i)
        EXPECT_EQ(limits.admit(kIpA, 7).verdict, Verdict::Answer);
    CSearchReplyLimits::Decision d = limits.admit(kIpA, 7);
    EXPECT_EQ(d.verdict, Verdict::OverAddressLimit);
    EXPECT_TRUE(d.firstRefusal);
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE(limits.admit(kIpA, 7).firstRefusal);
    // Its refused queries take nothing from the others.
    EXPECT_EQ(limits.admit(kIpB, 7).verdict, Verdict::Answer);
    EXPECT_EQ(limits.admit(kIpA, 8).verdict, Verdict::Answer);

    // Many addresses: kMaxRepliesPerSecond answers in all.
    uint32_t answered = 0;
    bool toldOnce = false;
    for (uint32_t i = 0; i < 100; ++i) {
        d = limits.admit(ipOf(10, 1, 0, uint8_t(i)), 9);
        answered += d.verdict == Verdict::Answer ? 1 : 0;
        if (d.verdict == Verdict::OverTotalLimit) {
            EXPECT_EQ(d.firstRefusal, !toldOnce);
            toldOnce = true;
        }
    }
    EXPECT_EQ(answered, kMaxRepliesPerSecond);
}

TEST(HostLimits, TheCountedAskersStayBoundedAndTheStaleOnesMakeRoom)
{
    CSearchReplyLimits limits;
    for (uint32_t i = 0; i < 2 * kMaxCountedAskers; ++i)
        limits.admit(ipOf(10, 2, uint8_t(i >> 8), uint8_t(i)), 1);
    EXPECT_EQ(limits.countedAskers(), kMaxCountedAskers);
    // A second later the addresses of the second before count no more.
    EXPECT_EQ(limits.admit(kIpE, 2).verdict, CSearchReplyLimits::Verdict::Answer);
    EXPECT_EQ(limits.countedAskers(), 1u);
}

} // namespace
} // namespace Tk3D::Net
