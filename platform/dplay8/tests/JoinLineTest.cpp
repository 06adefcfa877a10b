#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "platform/dplay8/Endpoint.h"
#include "platform/dplay8/HostLimits.h"
#include "platform/dplay8/JoinLine.h"

namespace Tk3D::Net {
namespace {

using Line = CJoinLine::Line;
using Refusal = CJoinLine::Refusal;

const uint32_t kIp1 = ipOf(10, 0, 0, 1), kIp2 = ipOf(10, 0, 0, 2), kIp3 = ipOf(10, 0, 0, 3);
// A clock's reading in the middle of a run.
constexpr uint64_t kNow = 1'000'000;

uint32_t addressOf(uint32_t i)
{
    return ipOf(10, uint8_t(1 + (i >> 16)), uint8_t(i >> 8), uint8_t(i));
}

TEST(JoinLine, EachLineHoldsItsPlacesAndAtMostFourHellosOfAnAddress)
{
    CJoinLine line;
    // One address: its first hello is a newcomer's, the next ones are returning.
    const CJoinLine::Arrival first = line.arrive(kIp1, kNow);
    EXPECT_EQ(first.refusal, Refusal::None);
    EXPECT_EQ(first.line, Line::Newcomers);
    for (size_t i = 1; i < kLinePlacesPerAddress; ++i) {
        const CJoinLine::Arrival again = line.arrive(kIp1, kNow);
        EXPECT_EQ(again.refusal, Refusal::None);
        EXPECT_EQ(again.line, Line::Returning);
    }
    EXPECT_EQ(line.arrive(kIp1, kNow).refusal, Refusal::AddressFull);

    // Newcomers up to the line's places; one more is refused, and is heard from from then on.
    for (uint32_t i = 1; i < kNewcomerLinePlaces; ++i)
        EXPECT_EQ(line.arrive(addressOf(i), kNow).refusal, Refusal::None) << i;
    const CJoinLine::Arrival late = line.arrive(kIp2, kNow);
    EXPECT_EQ(late.refusal, Refusal::LineFull);
    EXPECT_EQ(late.line, Line::Newcomers);
    EXPECT_TRUE(line.heardFrom(kIp2));
    EXPECT_EQ(line.waiting(Line::Newcomers), kNewcomerLinePlaces);

    // Returning hellos up to their line's places, from addresses that knocked before.
    for (uint32_t i = 1000; line.waiting(Line::Returning) < kReturningLinePlaces; ++i) {
        EXPECT_EQ(line.knock(addressOf(i)), Line::Newcomers);
        EXPECT_EQ(line.arrive(addressOf(i), kNow).refusal, Refusal::None) << i;
    }
    const CJoinLine::Arrival returning = line.arrive(addressOf(1000), kNow);
    EXPECT_EQ(returning.refusal, Refusal::LineFull);
    EXPECT_EQ(returning.line, Line::Returning);
    // An address with none waiting takes the place of the newest hello of the one holding the most.
    const CJoinLine::Arrival room = line.arrive(kIp2, kNow);
    EXPECT_EQ(room.refusal, Refusal::None);
    EXPECT_NE(room.displaced, 0u);
    EXPECT_EQ(line.waiting(Line::Returning), kReturningLinePlaces);
    // A newcomer still finds no place: nothing waiting made room by going.
    EXPECT_EQ(line.arrive(kIp3, kNow).refusal, Refusal::LineFull);
}

TEST(JoinLine, NewcomersAreOfferedFirstEachLineInItsOrderWhileJoinsAreEarned)
{
    CJoinLine line;
    const uint64_t a = line.arrive(kIp1, kNow).ticket;      // a newcomer
    const uint64_t aAgain = line.arrive(kIp1, kNow).ticket; // returning
    const uint64_t b = line.arrive(kIp2, kNow).ticket;      // a newcomer after it
    EXPECT_EQ(line.offers(kNow), (std::vector<uint64_t>{a, b, aAgain}));

    // The host has room for b only: a stays first.
    line.taken(b, kNow);
    EXPECT_EQ(line.offers(kNow), (std::vector<uint64_t>{a, aAgain}));
    line.leave(a);
    line.taken(aAgain, kNow);
    // kMaxJoinBurst at once, kMaxReturningJoinBurst of them returning: with one returning join
    // left, a second returning hello is offered, a third is not.
    const uint64_t r1 = line.arrive(kIp2, kNow).ticket;
    const uint64_t r2 = line.arrive(kIp1, kNow).ticket;
    EXPECT_EQ(line.offers(kNow), (std::vector<uint64_t>{r1, r2}));
    line.taken(r1, kNow);
    EXPECT_TRUE(line.offers(kNow).empty()) << "the returning joins are spent";
    EXPECT_EQ(line.nextOfferAt(kNow), kNow + 1000 / kMaxReturningJoinsPerSecond);
    // A newcomer still finds a join (the fourth of the burst), and then none is left.
    const uint64_t c = line.arrive(kIp3, kNow).ticket;
    EXPECT_EQ(line.offers(kNow), std::vector<uint64_t>{c});
    line.taken(c, kNow);
    EXPECT_TRUE(line.offers(kNow).empty());
    // The next join is earned in a sixteenth of a second; the returning one later.
    const uint64_t d = line.arrive(addressOf(7), kNow).ticket;
    EXPECT_EQ(line.nextOfferAt(kNow), kNow + (1000 + kMaxJoinsPerSecond - 1) / kMaxJoinsPerSecond);
    EXPECT_EQ(line.offers(kNow + 1000 / kMaxJoinsPerSecond + 1), std::vector<uint64_t>{d});
    line.leave(d);
    line.leave(r2);
    EXPECT_EQ(line.nextOfferAt(kNow), std::nullopt) << "none waits";
}

// The returning line is served by address in turn: each waiting address's oldest hello, the
// address whose last join lies furthest back first; an address just taken waits behind every other
// waiting address, whether its next hello waited already or comes after the others.
TEST(JoinLine, ReturningHellosAreOfferedByAddressInTurnAnAddressJustTakenLast)
{
    CJoinLine line;
    const uint32_t kIp4 = ipOf(10, 0, 0, 4);
    for (const uint32_t ip : {kIp1, kIp2, kIp3, kIp4})
        line.knock(ip); // heard from: their hellos are returning ones
    const uint64_t a1 = line.arrive(kIp1, kNow).ticket;
    const uint64_t a2 = line.arrive(kIp1, kNow).ticket;
    const uint64_t a3 = line.arrive(kIp1, kNow).ticket;
    const uint64_t b1 = line.arrive(kIp2, kNow).ticket;
    const uint64_t c1 = line.arrive(kIp3, kNow).ticket;
    EXPECT_EQ(line.offers(kNow), (std::vector<uint64_t>{a1, b1, c1}));
    line.taken(a1, kNow);
    EXPECT_EQ(line.offers(kNow), (std::vector<uint64_t>{b1, c1, a2})) << "a1's address waits behind the others";
    line.taken(b1, kNow);
    EXPECT_TRUE(line.offers(kNow).empty()) << "the returning joins are spent";
    // b1's address knocks again, then an address that has not joined: it goes after that one too.
    const uint64_t b2 = line.arrive(kIp2, kNow).ticket;
    const uint64_t d1 = line.arrive(kIp4, kNow).ticket;
    uint64_t ms = kNow + 1000 / kMaxReturningJoinsPerSecond;
    EXPECT_EQ(line.offers(ms), (std::vector<uint64_t>{c1, d1, a2, b2}));
    line.taken(c1, ms);
    // c1's address had nothing more waiting; its next hello waits behind all the others.
    ms += 1000 / kMaxReturningJoinsPerSecond;
    const uint64_t c2 = line.arrive(kIp3, ms).ticket;
    EXPECT_EQ(line.offers(ms), (std::vector<uint64_t>{d1, a2, b2, c2}));
    // A hello that leaves takes its address's turn with it; an address's hellos go in their order.
    line.leave(d1);
    line.taken(a2, ms);
    ms += 1000 / kMaxReturningJoinsPerSecond;
    EXPECT_EQ(line.offers(ms), (std::vector<uint64_t>{b2, c2, a3}));
    // A newcomer still goes first.
    const uint64_t e = line.arrive(ipOf(10, 0, 0, 5), ms).ticket;
    EXPECT_EQ(line.offers(ms), (std::vector<uint64_t>{e, b2, c2, a3}));
}

// A full returning line still gives a place to a hello of an address that has none waiting: the
// place of the newest hello of the address holding the most (of those, the one whose turn comes
// last), as long as that address holds more than one. A hello of an address that has one waiting
// is refused at once, and so is any hello when every address holds one.
TEST(JoinLine, AFullReturningLineMakesRoomForAnAddressWithNoHelloWaiting)
{
    CJoinLine line;
    constexpr uint32_t kFlooders = kReturningLinePlaces / (kLinePlacesPerAddress - 1);
    const uint32_t kX = ipOf(10, 9, 0, 1), kY = ipOf(10, 9, 0, 2), kZ = ipOf(10, 9, 0, 3);
    for (uint32_t i = 0; i < kFlooders; ++i)
        line.knock(addressOf(i));
    for (const uint32_t ip : {kX, kY, kZ})
        line.knock(ip);
    std::map<uint32_t, std::vector<uint64_t>> held;
    for (size_t round = 0; round + 1 < kLinePlacesPerAddress; ++round)
        for (uint32_t i = 0; i < kFlooders; ++i)
            held[addressOf(i)].push_back(line.arrive(addressOf(i), kNow).ticket);
    ASSERT_EQ(line.waiting(Line::Returning), kReturningLinePlaces);

    EXPECT_EQ(line.arrive(addressOf(7), kNow).refusal, Refusal::LineFull) << "its address has hellos waiting";
    // All hold as many, none joined: the last to come gives up its newest.
    const CJoinLine::Arrival x = line.arrive(kX, kNow);
    EXPECT_EQ(x.refusal, Refusal::None);
    EXPECT_EQ(x.displaced, held[addressOf(kFlooders - 1)].back());
    EXPECT_EQ(line.waiting(Line::Returning), kReturningLinePlaces);
    EXPECT_EQ(line.arrive(kX, kNow).refusal, Refusal::LineFull) << "now it has one waiting";
    // The first address joins and knocks again: its turn comes last, so it gives up its newest.
    line.taken(held[addressOf(0)].front(), kNow);
    const uint64_t again = line.arrive(addressOf(0), kNow).ticket;
    ASSERT_NE(again, 0u);
    const CJoinLine::Arrival y = line.arrive(kY, kNow);
    EXPECT_EQ(y.refusal, Refusal::None);
    EXPECT_EQ(y.displaced, again);
    const std::vector<uint64_t> offered = line.offers(kNow);
    EXPECT_EQ(std::count(offered.begin(), offered.end(), x.displaced), 0) << "a displaced hello left the line";
    EXPECT_EQ(std::count(offered.begin(), offered.end(), x.ticket), 1);

    // A line full of addresses that hold one each: nothing to give up.
    CJoinLine singles;
    for (uint32_t i = 0; i < kReturningLinePlaces; ++i) {
        singles.knock(addressOf(1000 + i));
        ASSERT_EQ(singles.arrive(addressOf(1000 + i), kNow).refusal, Refusal::None);
    }
    singles.knock(kZ);
    const CJoinLine::Arrival z = singles.arrive(kZ, kNow);
    EXPECT_EQ(z.refusal, Refusal::LineFull);
    EXPECT_EQ(z.displaced, 0u);
}

// The table of heard-from addresses tells few new ones for old: of 10,000 addresses never heard
// from beside 10,000 that were, hardly any.
TEST(JoinLine, FewAddressesNeverHeardFromCountAsHeardFrom)
{
    CJoinLine line;
    for (uint32_t i = 0; i < 10000; ++i) {
        const CJoinLine::Arrival a = line.arrive(addressOf(i), kNow);
        if (a.ticket)
            line.leave(a.ticket);
    }
    size_t mistaken = 0;
    for (uint32_t i = 0; i < 10000; ++i)
        mistaken += line.heardFrom(ipOf(172, 16, uint8_t(i >> 8), uint8_t(i))) ? 1 : 0;
    EXPECT_LE(mistaken, 10u);
    EXPECT_TRUE(line.heardFrom(addressOf(1234)));
}

// A flood of joins against the line, millisecond by millisecond: `inFlight` connections, each
// sending its hello from the next of `addresses` addresses in turn and sending another
// `againMs` after its hello was refused (or lost its place), taken (it leaves at once) or turned
// away at its time; and a copy that sends a hello from an address of its own at each of `copyAt`
// (the flood by then through its addresses), waiting until it is taken or its time is up. The
// host takes every hello offered (it has room for each).
struct FloodCase {
    const char* name;
    uint32_t addresses;
    size_t inFlight;
};

// One hello of the copy.
struct CopyTry {
    bool refused = false;
    std::optional<uint64_t> waitMs; // from its hello to its join
};

struct FloodRun {
    std::vector<uint32_t> takenIn;          // joins in each second
    std::vector<uint32_t> returningTakenIn; // of the flood's returning hellos
    std::vector<CopyTry> copy;
    // The newcomers taken in the order they came, and each address's hellos in theirs.
    bool inOrder = true;
    // Of the flood's returning joins, those of an address that had one less than a round of the
    // waiting addresses before (taken again while another waiting address had not had its turn).
    size_t outOfTurn = 0;
};

FloodRun runFlood(const FloodCase& c, const std::vector<uint64_t>& copyAt, uint64_t endMs)
{
    constexpr uint64_t kAgainMs = 10;
    const uint64_t timeoutMs = uint64_t(kHelloTimeout.count());
    const uint32_t copy = ipOf(192, 168, 1, 7);
    struct Slot {
        uint64_t sendAt = 0;
        uint64_t ticket = 0; // 0: no hello waiting
        uint64_t since = 0;
    };
    CJoinLine line;
    std::vector<Slot> slots(c.inFlight);
    std::map<uint64_t, size_t> slotOf; // the waiting hellos of the flood
    std::map<uint64_t, std::pair<Line, uint32_t>> lineOf;
    uint64_t lastNewcomer = 0;
    std::map<uint32_t, uint64_t> lastOfAddress;
    std::map<uint32_t, uint64_t> lastTakeOf; // the flood's addresses: the join count at their last join
    uint64_t joins = 0;
    uint64_t copyTicket = 0, copySince = 0;
    size_t copyTry = 0;
    uint32_t nextAddress = 0;
    FloodRun run;
    run.takenIn.assign(endMs / 1000 + 1, 0);
    run.returningTakenIn.assign(endMs / 1000 + 1, 0);
    auto vacate = [&](uint64_t ticket, uint64_t ms) {
        if (const auto it = slotOf.find(ticket); it != slotOf.end()) {
            slots[it->second].ticket = 0;
            slots[it->second].sendAt = ms + kAgainMs;
            slotOf.erase(it);
        }
    };
    for (uint64_t t = 0; t < endMs; ++t) {
        const uint64_t ms = kNow + t;
        for (size_t i = 0; i < slots.size(); ++i) {
            Slot& s = slots[i];
            if (s.ticket && ms >= s.since + timeoutMs) {
                line.leave(s.ticket);
                vacate(s.ticket, ms);
            }
            if (s.ticket || ms < s.sendAt)
                continue;
            const uint32_t from = addressOf(nextAddress++ % c.addresses);
            const CJoinLine::Arrival a = line.arrive(from, ms);
            if (a.refusal != Refusal::None) {
                s.sendAt = ms + kAgainMs;
                continue;
            }
            vacate(a.displaced, ms);
            s.ticket = a.ticket;
            s.since = ms;
            slotOf[a.ticket] = i;
            lineOf[a.ticket] = {a.line, from};
        }
        if (copyTicket && ms >= copySince + timeoutMs) {
            line.leave(copyTicket);
            copyTicket = 0;
        }
        if (copyTry < copyAt.size() && t == copyAt[copyTry]) {
            const CJoinLine::Arrival a = line.arrive(copy, ms);
            run.copy.push_back({a.refusal != Refusal::None, std::nullopt});
            vacate(a.displaced, ms);
            copyTicket = a.ticket;
            copySince = ms;
            lineOf[a.ticket] = {a.line, copy};
            ++copyTry;
        }
        for (std::vector<uint64_t> offers = line.offers(ms); !offers.empty(); offers = line.offers(ms)) {
            const uint64_t ticket = offers.front();
            line.taken(ticket, ms);
            const auto [taken, from] = lineOf[ticket];
            if (taken == Line::Newcomers) {
                run.inOrder = run.inOrder && ticket > lastNewcomer;
                lastNewcomer = ticket;
            }
            run.inOrder = run.inOrder && ticket > lastOfAddress[from];
            lastOfAddress[from] = ticket;
            ++run.takenIn[t / 1000];
            ++joins;
            if (ticket == copyTicket) {
                run.copy.back().waitMs = ms - copySince;
                copyTicket = 0;
                continue;
            }
            if (taken == Line::Returning) {
                ++run.returningTakenIn[t / 1000];
                // The addresses waiting now, each with a join due before this one's next.
                std::set<uint32_t> waiting;
                for (const auto& [waitingTicket, slot] : slotOf)
                    waiting.insert(lineOf[waitingTicket].second);
                waiting.erase(from);
                if (const auto last = lastTakeOf.find(from); last != lastTakeOf.end())
                    for (const uint32_t other : waiting)
                        if (const auto o = lastTakeOf.find(other); o == lastTakeOf.end() || o->second < last->second) {
                            ++run.outOfTurn;
                            break;
                        }
            }
            lastTakeOf[from] = joins;
            vacate(ticket, ms);
        }
    }
    return run;
}

// However many addresses a flood of joins comes from, a copy that joins for the first time is
// taken at once, or within the time one more join is earned, and never later than its line's
// bound; the flood's joins keep to the rates, and each line is taken in its order.
TEST(JoinLine, ACopyJoiningForTheFirstTimeIsTakenInTimeWhateverTheFloodsAddresses)
{
    const FloodCase cases[] = {
        {"one address, 4 hellos in flight", 1, 4},
        {"64 addresses, a hello of each in flight", 64, 64},
        {"1,000 addresses in turn, 256 hellos in flight", 1000, 256},
        {"10,000 addresses in turn, 256 hellos in flight", 10000, 256},
    };
    constexpr uint64_t kCopyAtMs = 6'500, kEndMs = 10'000;
    for (const FloodCase& c : cases) {
        SCOPED_TRACE(c.name);
        const FloodRun run = runFlood(c, {kCopyAtMs}, kEndMs);
        ASSERT_EQ(run.copy.size(), 1u);
        EXPECT_FALSE(run.copy[0].refused);
        ASSERT_TRUE(run.copy[0].waitMs) << "the copy was not taken";
        EXPECT_LE(*run.copy[0].waitMs, 1000 / kMaxJoinsPerSecond + 1);
        EXPECT_LE(*run.copy[0].waitMs, kNewcomerLinePlaces * 1000 / kMaxJoinsPerSecond);
        EXPECT_TRUE(run.inOrder);
        for (size_t second = 0; second < run.takenIn.size(); ++second) {
            EXPECT_LE(run.takenIn[second], kMaxJoinsPerSecond + kMaxJoinBurst) << "second " << second;
            EXPECT_LE(run.returningTakenIn[second], kMaxReturningJoinsPerSecond + kMaxReturningJoinBurst)
                << "second " << second;
        }
        // Once every address has been heard from, the flood takes its returning share.
        EXPECT_GE(run.returningTakenIn[kEndMs / 1000 - 1], kMaxReturningJoinsPerSecond - 1);
    }
}

// A flood of joins and leaves from a few dozen addresses, each with four hellos in flight, keeps
// the returning line full. A copy that joined before and tries again once the flood's addresses
// have each had a join since its last is not shut out by the full line, and is offered the next
// returning join earned; the flood's addresses take their joins in turn, each address's hellos in
// their order. (A copy that tries again at once after a join waits a round of the flood's
// addresses, as each of them does: the first test above.)
TEST(JoinLine, ACopyThatJoinedBeforeIsTakenInItsTurnAmidAFloodFromAFewDozenAddresses)
{
    const FloodCase cases[] = {
        {"48 addresses, 256 hellos in flight", 48, 256},
        {"64 addresses, 256 hellos in flight", 64, 256},
    };
    // Its first join as a newcomer, once the flood's first hellos are through; then a try every
    // ten seconds, more than a round of 64 addresses at the returning joins' pace.
    const std::vector<uint64_t> copyAt = {6'500, 16'500, 26'500, 36'500, 46'500};
    constexpr uint64_t kEndMs = 52'000;
    for (const FloodCase& c : cases) {
        SCOPED_TRACE(c.name);
        const FloodRun run = runFlood(c, copyAt, kEndMs);
        ASSERT_EQ(run.copy.size(), copyAt.size());
        for (size_t i = 0; i < run.copy.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_FALSE(run.copy[i].refused) << "a full line shut it out";
            ASSERT_TRUE(run.copy[i].waitMs) << "not taken";
            std::printf("%s: the copy's hello %zu taken after %llu ms\n", c.name, i,
                        static_cast<unsigned long long>(*run.copy[i].waitMs));
            const uint32_t pace = i == 0 ? kMaxJoinsPerSecond : kMaxReturningJoinsPerSecond;
            EXPECT_LE(*run.copy[i].waitMs, 1000 / pace + 1);
        }
        EXPECT_TRUE(run.inOrder);
        EXPECT_EQ(run.outOfTurn, 0u);
        EXPECT_GE(run.returningTakenIn[kEndMs / 1000 - 1], kMaxReturningJoinsPerSecond - 1);
    }
}

} // namespace
} // namespace Tk3D::Net
