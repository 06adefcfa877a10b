/*
 * Checks the rules by which host and joiner judge incoming session messages, calling them directly
 * with hand-made frames and no network. The tests share one small session: a host, the joiners kA
 * and kB, and an id whose player has left. Most rules are checked by a table whose valid rows
 * stand beside rows that each break one condition, so a failing row points to the rule concerned.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/dplay8/SessionRules.h"

namespace Tk3D::Net {
namespace {

constexpr uint32_t kHost = kFirstPlayerId;
constexpr uint32_t kA = kHost + 1;
constexpr uint32_t kB = kHost + 2;
constexpr uint32_t kGone = kHost + 3; // issued, then left
// Covers the four ids above. kHost + 4, which is kGone + 1, serves as the newcomer's id in the
// joining test.
const IssuedIds kIssued{kHost, kHost + 4};

// The payload stays empty, as the cases differ only in sender, target and flags.
DataFrame data(uint32_t sender, uint32_t target, uint8_t flags = 0)
{
    return DataFrame{sender, target, flags, {}};
}

TEST(SessionRules, HostRoutesAJoinersMessage)
{
    const std::vector<uint32_t> joiners{kA, kB};
    struct Case {
        const char* name;
        DataFrame frame;
        HostRoute expected;
    };
    // Target 0 means everyone. An id that was issued but has left is valid and goes nowhere, while
    // one never issued makes the message invalid, as does a sender other than kA.
    const Case cases[] = {
        {"to everyone", data(kA, 0), HostRoute{true, true, true, 0}},
        {"to the host", data(kA, kHost), HostRoute{true, true, false, 0}},
        {"to another joiner", data(kA, kB, kDataGuaranteed), HostRoute{true, false, false, kB}},
        {"to a player that has left", data(kA, kGone), HostRoute{true, false, false, 0}},
        {"claiming another sender", data(kB, 0), HostRoute{}},
        {"claiming the host as sender", data(kHost, 0), HostRoute{}},
        {"to itself", data(kA, kA), HostRoute{}},
        {"to an id never issued", data(kA, kHost + 99), HostRoute{}},
        {"to an id below the first", data(kA, 5), HostRoute{}},
        {"with unknown flags", data(kA, 0, 0x80), HostRoute{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every frame is judged as having come over kA's connection, whatever sender it claims.
        const HostRoute r = routeAtHost(c.frame, kA, kHost, joiners, kIssued);
        EXPECT_EQ(r.valid, c.expected.valid);
        EXPECT_EQ(r.deliverHere, c.expected.deliverHere);
        EXPECT_EQ(r.toAllJoiners, c.expected.toAllJoiners);
        EXPECT_EQ(r.toJoiner, c.expected.toJoiner);
    }
}

TEST(SessionRules, JoinerAcceptsOnlyMessagesOfOtherPlayersForItself)
{
    // Holds the players kA knows besides itself, so a message from kGone comes from a stranger.
    const std::vector<uint32_t> others{kHost, kB};
    struct Case {
        const char* name;
        DataFrame frame;
        bool accepted;
    };
    const Case cases[] = {
        {"from the host to everyone", data(kHost, 0), true},
        {"from a joiner to this one", data(kB, kA, kDataGuaranteed), true},
        {"from itself", data(kA, 0), false},
        {"from an unknown player", data(kGone, 0), false},
        {"for another player", data(kHost, kB), false},
        {"with unknown flags", data(kHost, 0, 2), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(acceptAtJoiner(c.frame, kA, others), c.accepted) << c.name;
}

TEST(SessionRules, WelcomeNamesTheJoinerAndExactlyOneHost)
{
    const PlayerEntry host{kHost, true, {}};
    const PlayerEntry b{kB, false, {}};
    struct Case {
        const char* name;
        WelcomeFrame welcome;
        bool valid;
    };
    // Each invalid row breaks one rule only: the second host has an id of its own, and the
    // repeated player is not a host. The joiner's own id comes first in the frame and must not
    // appear again in the list.
    const Case cases[] = {
        {"host and another joiner", WelcomeFrame{kA, {}, 0, 2, u"", {}, {host, b}}, true},
        {"no own id", WelcomeFrame{0, {}, 0, 2, u"", {}, {host}}, false},
        {"no host", WelcomeFrame{kA, {}, 0, 2, u"", {}, {b}}, false},
        {"two hosts", WelcomeFrame{kA, {}, 0, 2, u"", {}, {host, PlayerEntry{kB, true, {}}}}, false},
        {"the joiner among the others", WelcomeFrame{kA, {}, 0, 2, u"", {}, {host, PlayerEntry{kA, false, {}}}}, false},
        {"an id twice", WelcomeFrame{kA, {}, 0, 2, u"", {}, {host, b, b}}, false},
        {"a zero id", WelcomeFrame{kA, {}, 0, 2, u"", {}, {host, PlayerEntry{0, false, {}}}}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(validWelcome(c.welcome), c.valid) << c.name;
}

TEST(SessionRules, PlayersJoinOnceAndLeaveWithAReason)
{
    const std::vector<uint32_t> others{kHost, kB};
    // A newcomer needs an id that is not zero, not the joiner's own and not already present, and
    // may not be a host.
    EXPECT_TRUE(validJoined(PlayerJoinedFrame{PlayerEntry{kGone + 1, false, {}}}, kA, others));
    EXPECT_FALSE(validJoined(PlayerJoinedFrame{PlayerEntry{kB, false, {}}}, kA, others));
    EXPECT_FALSE(validJoined(PlayerJoinedFrame{PlayerEntry{kA, false, {}}}, kA, others));
    EXPECT_FALSE(validJoined(PlayerJoinedFrame{PlayerEntry{0, false, {}}}, kA, others));
    EXPECT_FALSE(validJoined(PlayerJoinedFrame{PlayerEntry{kGone + 1, true, {}}}, kA, others));

    // Reasons 1 and 4 are the ends of the accepted range, with 0 and 5 just outside it.
    EXPECT_TRUE(validLeft(PlayerLeftFrame{kB, 1}, kHost, others));
    EXPECT_TRUE(validLeft(PlayerLeftFrame{kB, 4}, kHost, others));
    EXPECT_FALSE(validLeft(PlayerLeftFrame{kB, 0}, kHost, others));
    EXPECT_FALSE(validLeft(PlayerLeftFrame{kB, 5}, kHost, others));
    // The host is refused here although it is in `others`; kGone is refused because it is not.
    EXPECT_FALSE(validLeft(PlayerLeftFrame{kHost, 1}, kHost, others));
    EXPECT_FALSE(validLeft(PlayerLeftFrame{kGone, 1}, kHost, others));
}

} // namespace
} // namespace Tk3D::Net
