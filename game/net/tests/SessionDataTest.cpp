#include <gtest/gtest.h>

#include "game/net/SessionData.h"

namespace Tk3D {
namespace {

std::span<const uint8_t> bytesOf(const std::string& text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(SessionDataTest, TheSessionNameAndTheReservedDataRoundTrip)
{
    EXPECT_EQ(sessionNameText("Bar room 4711", "Nine-ball"), "Bar room 4711 - Nine-ball");
    const CHostChoices choices{"9ball", 0, 1, 2};
    const std::string text = reservedDataText(choices);
    EXPECT_EQ(text, "1\n\"9ball\"\n0\n1\n2\n");
    EXPECT_EQ(readReservedData(bytesOf(text)), choices);
    const CHostChoices odd{"a \"quoted\" \\ type", -1, 7, 3};
    EXPECT_EQ(readReservedData(bytesOf(reservedDataText(odd))), odd);
}

TEST(SessionDataTest, ReservedDataOfAnotherKindIsRefused)
{
    const char* const refused[] = {
        "",                            // nothing
        "2\n\"9ball\"\n0\n1\n2\n",     // another version
        "1\n\"9ball\"\n0\n1\n",        // the cue missing
        "1\n{ \"9ball\" }\n0\n1\n2\n", // a section for the game type
        "1\n\"\"\n0\n1\n2\n",          // no game type
        "1\n\"9ball\"\nzero\n1\n2\n",  // a room that is no number
        "1\n\"9ball\n0\n1\n2\n",       // a quote never closed
        "x",
    };
    for (const char* text : refused)
        EXPECT_FALSE(readReservedData(bytesOf(text))) << text;
    // Bytes that end inside a value are read no further than they go.
    const std::string cut = "1\n\"9ball\"\n0\n1\n22";
    EXPECT_EQ(readReservedData(bytesOf(cut).first(cut.size() - 1)), (CHostChoices{"9ball", 0, 1, 2}));
}

TEST(SessionDataTest, PeerInformationCarriesNamesExactly)
{
    const std::vector<std::string> names = {"Ann", "Bo \"the cue\" Smith", "back\\slash", "two words"};
    const std::string text = peerInfoText(names);
    EXPECT_EQ(text.substr(0, 6), "\"Ann\"\n");
    EXPECT_EQ(readPeerInfoNames(bytesOf(text), 8, kMaxRemoteNameLength), names);
    EXPECT_EQ(readPeerInfoNames(bytesOf(""), 8, kMaxRemoteNameLength), std::vector<std::string>{});
}

TEST(SessionDataTest, PeerInformationIsBoundedAndABrokenBlockIsDroppedWhole)
{
    const std::string longName(kMaxRemoteNameLength + 1, 'x');
    const std::string text = peerInfoText({"a", longName, "b", "c", "d"});
    // The over-long name is dropped; only as many names as there are places are kept.
    EXPECT_EQ(readPeerInfoNames(bytesOf(text), 2, kMaxRemoteNameLength), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(readPeerInfoNames(bytesOf(text), 0, kMaxRemoteNameLength), std::vector<std::string>{});
    EXPECT_FALSE(readPeerInfoNames(bytesOf("\"a\"\n{ \"b\" }\n"), 8, kMaxRemoteNameLength));
    EXPECT_FALSE(readPeerInfoNames(bytesOf("\"a\"\n\"b"), 8, kMaxRemoteNameLength));
}

struct CRoundHost {
    std::string name;
    int32_t round = 0;
};

TEST(SessionDataTest, HostsTwoRoundsBehindLeaveAndTheSelectionFollows)
{
    struct CCase {
        const char* what;
        std::vector<int32_t> rounds;
        int32_t selected;
        std::vector<std::string> kept;
        int32_t row;
    };
    const CCase cases[] = {
        {"all answered", {5, 4, 5}, 1, {"h0", "h1", "h2"}, 1},
        {"the selected host left", {5, 3, 5}, 1, {"h0", "h2"}, -1},
        {"a host above the selection left", {3, 5, 5}, 2, {"h1", "h2"}, 1},
        {"a host below the selection left", {5, 5, 2}, 0, {"h0", "h1"}, 0},
        {"no selection", {1, 5, 1}, -1, {"h1"}, -1},
        {"every host left", {1, 2}, 0, {}, -1},
    };
    for (const CCase& c : cases) {
        std::vector<CRoundHost> hosts;
        for (size_t i = 0; i < c.rounds.size(); ++i)
            hosts.push_back({"h" + std::to_string(i), c.rounds[i]});
        const int32_t row = dropStaleHosts(hosts, 5, c.selected);
        std::vector<std::string> kept;
        for (const CRoundHost& h : hosts)
            kept.push_back(h.name);
        EXPECT_EQ(kept, c.kept) << c.what;
        EXPECT_EQ(row, c.row) << c.what;
    }
}

} // namespace
} // namespace Tk3D
