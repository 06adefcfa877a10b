#include <gtest/gtest.h>

#include <algorithm>
#include <map>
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

// The addresses of players the host put out: kept for the session, the oldest forgotten first
// once kMaxRemovedAddresses are kept.
TEST(HostLimits, RemovedAddressesAreKeptUpToTheirCapTheOldestForgottenFirst)
{
    CRemovedAddresses removed;
    auto address = [](uint32_t i) { return ipOf(10, 4, uint8_t(i >> 8), uint8_t(i)); };
    removed.add(kIpA);
    removed.add(kIpA);
    EXPECT_TRUE(removed.contains(kIpA));
    EXPECT_FALSE(removed.contains(kIpB));
    EXPECT_EQ(removed.size(), 1u) << "an address is kept once";
    for (uint32_t i = 0; i < kMaxRemovedAddresses; ++i)
        removed.add(address(i));
    EXPECT_EQ(removed.size(), kMaxRemovedAddresses);
    EXPECT_FALSE(removed.contains(kIpA)) << "the oldest went first";
    EXPECT_TRUE(removed.contains(address(0)));
    EXPECT_TRUE(removed.contains(address(kMaxRemovedAddresses - 1)));
    removed.clear();
    EXPECT_FALSE(removed.contains(address(0)));
}

TEST(HostLimits, JoiningConnectionsAreCappedPerAddressAndAFullHostMakesRoomForAnotherAddress)
{
    const std::vector<uint32_t> fourFours = times({{kIpC, 4}, {kIpA, 4}, {kIpB, 4}, {kIpD, 4}});
    const std::vector<uint32_t> unequal = times({{kIpB, 1}, {kIpA, 4}, {kIpC, 4}, {kIpD, 4}, {kIpE, 3}});
    std::vector<uint32_t> pairs;
    for (uint8_t i = 1; i <= 8; ++i)
        pairs.insert(pairs.end(), 2, ipOf(10, 0, 0, i));
    std::vector<uint32_t> singles;
    for (uint8_t i = 0; i < kMaxJoiningConnections; ++i)
        singles.push_back(ipOf(10, 0, 1, i));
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
        {"full of single places: a new address takes the oldest", singles, 0, ipOf(10, 1, 0, 0), {true, 0}},
        {"full of single places: an address holding one waits", singles, 0, ipOf(10, 0, 1, 3), {false, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JoiningAdmission a = admitJoining(c.joining, c.ending, c.from);
        EXPECT_EQ(a.accept, c.expected.accept);
        EXPECT_EQ(a.evict, c.expected.evict);
    }
}

// The connections whose hellos are read: many more places, and when all are taken the oldest
// connection of the address holding the most gives way, so that slow hellos from many addresses
// cannot keep a joiner out.
TEST(HostLimits, HelloReadingPlacesGoToNewcomersFromTheOldestOfTheLargestHolder)
{
    auto spread = [](size_t addresses, size_t each) {
        std::vector<uint32_t> out;
        for (size_t n = 0; n < each; ++n)
            for (size_t i = 0; i < addresses; ++i)
                out.push_back(ipOf(10, 2, uint8_t(i >> 8), uint8_t(i)));
        return out;
    };
    const std::vector<uint32_t> fromOne(kMaxGreetingPerAddress, kIpA);
    const std::vector<uint32_t> sixtyFourSingles = spread(kMaxGreetingConnections, 1);
    std::vector<uint32_t> mostlySingles = spread(kMaxGreetingConnections - 2, 1);
    mostlySingles.push_back(kIpB);
    mostlySingles.push_back(kIpB);
    struct Case {
        const char* name;
        std::vector<uint32_t> greeting; // oldest first
        uint32_t from;
        JoiningAdmission expected;
    };
    const std::vector<Case> cases = {
        {"nobody waiting", {}, kIpA, {true, std::nullopt}},
        {"an address at its limit", fromOne, kIpA, {false, std::nullopt}},
        {"another address beside it", fromOne, kIpB, {true, std::nullopt}},
        {"sixteen slow addresses leave room", spread(16, 1), kIpC, {true, std::nullopt}},
        {"full of single places: a new address takes the oldest", sixtyFourSingles, kIpC, {true, 0}},
        {"full of single places: one of them waits its turn",
         sixtyFourSingles,
         ipOf(10, 2, 0, 5),
         {false, std::nullopt}},
        {"full: the address holding two gives up its oldest", mostlySingles, kIpC, {true, kMaxGreetingConnections - 2}},
        {"full of fours: the oldest connection's address", spread(16, 4), kIpC, {true, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JoiningAdmission a = admitGreeting(c.greeting, c.from);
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

// One address's flood: within one second the first query refused is the one past its own limit; a
// flood that runs on into the next second, after its limit's worth of replies at the end of the
// one before, has earned no share there, and once the replies are contended (after the one answered
// as the second begins) it is refused for its share before its own limit.
TEST(HostLimits, AFloodIsRefusedByItsOwnLimitOrByItsShareWhereItRunsOnIntoTheNextSecond)
{
    using Verdict = CSearchReplyLimits::Verdict;
    struct Case {
        const char* name;
        uint64_t laterMs; // when the queries after the first kMaxRepliesPerAddress come
        uint32_t answeredLater;
        Verdict refused;
    };
    const Case cases[] = {
        {"within one second", 7'995, 0, Verdict::OverAddressLimit},
        {"into the next second", 8'010, 1, Verdict::OverShare},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSearchReplyLimits limits;
        for (uint32_t i = 0; i < kMaxRepliesPerAddress; ++i)
            EXPECT_EQ(limits.admitAt(kIpA, 7'990).verdict, Verdict::Answer);
        uint32_t answered = 0;
        CSearchReplyLimits::Decision d;
        while ((d = limits.admitAt(kIpA, c.laterMs)).verdict == Verdict::Answer && answered < 100)
            ++answered;
        EXPECT_EQ(answered, c.answeredLater);
        EXPECT_EQ(d.verdict, c.refused);
        EXPECT_TRUE(d.firstRefusal);
        const auto told = limits.takeRefusals(9);
        ASSERT_TRUE(told.has_value());
        EXPECT_EQ(told->first, c.refused);
        EXPECT_EQ(told->askers, 1u);
    }
}

// Forged queries from many addresses, each asking many times a second from before the real
// searching copy starts, and the copy's search rounds (three queries half a second apart, a round
// every two and a half seconds), played second by second in time order: the copy is answered at
// its first query and, where the flood's addresses leave it a share, in every round, while the
// replies stay within the limits and each second's refusals are summed up once.
TEST(HostLimits, ARealAskerIsAnsweredWhileForgedQueriesFloodFromManyAddresses)
{
    struct Case {
        const char* name;
        uint32_t addresses;
        uint32_t perSecond; // each
        bool everyRound;    // the copy is answered in each of its rounds
    };
    const Case cases[] = {
        {"one address, 200 a second", 1, 200, true},
        {"16 addresses, 20 a second each", 16, 20, true},
        {"64 addresses, 20 a second each", 64, 20, true},
        {"200 addresses, 5 a second each", 200, 5, false},
    };
    const uint32_t copy = ipOf(192, 168, 1, 7);
    constexpr uint64_t kEndUs = 14'000'000, kCopyStartUs = 3'370'000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct Query {
            uint64_t us;
            uint32_t ip;
            int round; // the copy's round, -1 for the flood
        };
        std::vector<Query> queries;
        const uint64_t period = 1'000'000 / c.perSecond;
        for (uint32_t i = 0; i < c.addresses; ++i)
            for (uint64_t t = period * i / c.addresses; t < kEndUs; t += period)
                queries.push_back({t, ipOf(10, 3, uint8_t(i >> 8), uint8_t(i)), -1});
        int rounds = 0;
        for (uint64_t start = kCopyStartUs; start + 2'500'000 <= kEndUs; start += 2'500'000, ++rounds)
            for (uint64_t q = 0; q < 3; ++q)
                queries.push_back({start + q * 500'000, copy, rounds});
        std::stable_sort(queries.begin(), queries.end(), [](const Query& a, const Query& b) { return a.us < b.us; });

        CSearchReplyLimits limits;
        std::map<uint64_t, uint32_t> answersIn;                      // second -> replies
        std::map<std::pair<uint64_t, uint32_t>, uint32_t> answersOf; // (second, address) -> replies
        std::map<uint64_t, uint64_t> refusedIn;                      // second -> queries refused
        std::map<uint64_t, uint64_t> summedUp;                       // second -> queries in its summary
        std::vector<int> answeredInRound(size_t(rounds), 0);
        bool firstAnswered = false;
        uint64_t lastSecond = 0;
        for (const Query& q : queries) {
            const uint64_t second = q.us / 1'000'000;
            if (const auto r = limits.takeRefusals(second)) {
                EXPECT_EQ(summedUp.count(lastSecond), 0u) << "one summary a second";
                summedUp[lastSecond] = r->queries;
            }
            lastSecond = second;
            const bool answered = limits.admitAt(q.ip, q.us / 1000).verdict == CSearchReplyLimits::Verdict::Answer;
            if (answered) {
                ++answersIn[second];
                ++answersOf[{second, q.ip}];
            } else {
                ++refusedIn[second];
            }
            if (q.round >= 0) {
                answeredInRound[size_t(q.round)] += answered ? 1 : 0;
                if (q.us == kCopyStartUs)
                    firstAnswered = answered;
            }
        }
        EXPECT_TRUE(firstAnswered) << "the copy's first query";
        for (int r = 0; r < rounds && c.everyRound; ++r)
            EXPECT_GT(answeredInRound[size_t(r)], 0) << "round " << r;
        for (const auto& [second, n] : answersIn)
            EXPECT_LE(n, kMaxRepliesPerSecond) << "second " << second;
        for (const auto& [key, n] : answersOf)
            EXPECT_LE(n, kMaxRepliesPerAddress) << "second " << key.first;
        for (const auto& [second, n] : refusedIn) {
            if (second < lastSecond) {
                EXPECT_EQ(summedUp[second], n) << "the summary of second " << second;
            }
        }
    }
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
