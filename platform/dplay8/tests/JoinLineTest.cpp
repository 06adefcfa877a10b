#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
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
    const CJoinLine::Arrival returning = line.arrive(kIp2, kNow);
    EXPECT_EQ(returning.refusal, Refusal::LineFull);
    EXPECT_EQ(returning.line, Line::Returning);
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
// `againMs` after its hello was refused, taken (it leaves at once) or turned away at its time;
// and, once the flood has gone through its addresses, a copy that sends one hello from an
// address of its own. The host takes every hello offered (it has room for each).
struct FloodCase {
    const char* name;
    uint32_t addresses;
    size_t inFlight;
};

struct FloodRun {
    std::vector<uint32_t> takenIn;          // joins in each second
    std::vector<uint32_t> returningTakenIn; // of the flood's returning hellos
    bool copyRefused = false;
    std::optional<uint64_t> copyWaitMs; // from its hello to its join
    bool inOrder = true;                // each line's hellos taken in the order they came
};

FloodRun runFlood(const FloodCase& c, uint64_t copyAtMs, uint64_t endMs)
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
    std::map<uint64_t, Line> lineOf;
    std::map<Line, uint64_t> lastTaken;
    uint64_t copyTicket = 0;
    uint32_t nextAddress = 0;
    FloodRun run;
    run.takenIn.assign(endMs / 1000 + 1, 0);
    run.returningTakenIn.assign(endMs / 1000 + 1, 0);
    for (uint64_t t = 0; t < endMs; ++t) {
        const uint64_t ms = kNow + t;
        for (Slot& s : slots) {
            if (s.ticket && ms >= s.since + timeoutMs) {
                line.leave(s.ticket);
                s.ticket = 0;
                s.sendAt = ms + kAgainMs;
            }
            if (s.ticket || ms < s.sendAt)
                continue;
            const CJoinLine::Arrival a = line.arrive(addressOf(nextAddress++ % c.addresses), ms);
            if (a.refusal != Refusal::None) {
                s.sendAt = ms + kAgainMs;
                continue;
            }
            s.ticket = a.ticket;
            s.since = ms;
            lineOf[a.ticket] = a.line;
        }
        if (t == copyAtMs) {
            const CJoinLine::Arrival a = line.arrive(copy, ms);
            run.copyRefused = a.refusal != Refusal::None;
            copyTicket = a.ticket;
            lineOf[a.ticket] = a.line;
        }
        for (std::vector<uint64_t> offers = line.offers(ms); !offers.empty(); offers = line.offers(ms)) {
            const uint64_t ticket = offers.front();
            line.taken(ticket, ms);
            const Line taken = lineOf[ticket];
            run.inOrder = run.inOrder && ticket > lastTaken[taken];
            lastTaken[taken] = ticket;
            ++run.takenIn[t / 1000];
            if (ticket == copyTicket) {
                run.copyWaitMs = t - copyAtMs;
                continue;
            }
            run.returningTakenIn[t / 1000] += taken == Line::Returning ? 1 : 0;
            for (Slot& s : slots) {
                if (s.ticket == ticket) {
                    s.ticket = 0;
                    s.sendAt = ms + kAgainMs;
                }
            }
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
        const FloodRun run = runFlood(c, kCopyAtMs, kEndMs);
        EXPECT_FALSE(run.copyRefused);
        ASSERT_TRUE(run.copyWaitMs) << "the copy was not taken";
        EXPECT_LE(*run.copyWaitMs, 1000 / kMaxJoinsPerSecond + 1);
        EXPECT_LE(*run.copyWaitMs, kNewcomerLinePlaces * 1000 / kMaxJoinsPerSecond);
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

} // namespace
} // namespace Tk3D::Net
