/*
 * Checks the text a host publishes about its game, the player names a joining machine sends, and
 * the pruning of a host list between search rounds. For the two texts, a writer's output goes
 * straight into the matching reader, and then malformed text must be refused. A refused game text
 * reads as false, while a refused name list gives a reason and no names.
 */
#include <gtest/gtest.h>

#include "game/net/SessionData.h"

namespace Tk3D {
namespace {

// The span borrows the string's bytes, so it must not outlive them. A temporary string is enough
// where the reader runs within the same full expression.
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
    // The quotes and the backslash clash with the format's own quoting and come back only if
    // escaped. The -1 must survive too: the reader accepts a negative index.
    const CHostChoices odd{"a \"quoted\" \\ type", -1, 7, 3};
    EXPECT_EQ(readReservedData(bytesOf(reservedDataText(odd))), odd);
}

TEST(SessionDataTest, ReservedDataOfAnotherKindIsRefused)
{
    // All but the first and last entries spoil one thing in the valid text, so a wrongly accepted
    // one points at a single check.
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
    // The span drops the last byte of "22", so the last value must read as 2; a reader running
    // past the span's end would find 22.
    EXPECT_EQ(readReservedData(bytesOf(cut).first(cut.size() - 1)), (CHostChoices{"9ball", 0, 1, 2}));
}

TEST(SessionDataTest, PeerInformationCarriesNamesExactly)
{
    // The fifth name is exactly at the length limit, and the sixth holds bytes that are not valid
    // UTF-8, so names must pass as plain bytes.
    const std::vector<std::string> names = {
        "Ann",          "Bo \"the cue\" Smith", "back\\slash", "two words", std::string(kMaxRemoteNameLength, 'W'),
        "\xC4rger \xFC"};
    const std::string text = peerInfoText(names);
    EXPECT_EQ(text.substr(0, 6), "\"Ann\"\n");
    const CPeerInfoNames read = readPeerInfoNames(bytesOf(text), names.size());
    EXPECT_EQ(read.names, names);
    EXPECT_EQ(read.refusal, "");
}

// A machine is taken with every player it names or not at all: whatever the lobby could not show
// as one of its players refuses the whole list, with the reason for the log.
TEST(SessionDataTest, PeerInformationTheLobbyCannotShowIsRefusedWhole)
{
    struct CCase {
        const char* what;
        std::string text;
        std::string refusal;
    };
    // The expected texts spell out 65, 64 and 4, so they must follow a change of
    // kMaxRemoteNameLength or of the limit passed below.
    const CCase cases[] = {
        {"no information", "", "no player name"},
        {"blank lines only", "\n\n", "no player name"},
        {"an over-long name", peerInfoText({"a", std::string(kMaxRemoteNameLength + 1, 'x')}),
         "a player name of 65 bytes, at most 64"},
        {"more names than the table's players", peerInfoText({"a", "b", "c", "d", "e"}),
         "more player names than the table's 4 players"},
        {"a line feed in a name", peerInfoText({"a", "b\nc"}), "a player name with the control character 10"},
        {"a delete character", peerInfoText({"a\x7F"}), "a player name with the control character 127"},
        {"an empty name", peerInfoText({""}), "a player name with nothing to show"},
        {"spaces only", peerInfoText({"Ann", "   "}), "a player name with nothing to show"},
        {"a section", "\"a\"\n{ \"b\" }\n", "a player list that cannot be read"},
        {"a broken quote", "\"a\"\n\"b", "a player list that cannot be read"},
    };
    for (const CCase& c : cases) {
        const CPeerInfoNames read = readPeerInfoNames(bytesOf(c.text), 4);
        // Only the start is compared, so a reason may go on with further detail.
        EXPECT_EQ(read.refusal.substr(0, c.refusal.size()), c.refusal) << c.what;
        EXPECT_TRUE(read.names.empty()) << c.what;
    }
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
        // A row index into the list before the drop, or -1 for no selection.
        int32_t selected;
        std::vector<std::string> kept;
        int32_t row;
    };
    // Against round 5, a host at 4 stays and one at 3 goes. When h0 goes from {3, 5, 5}, the
    // selected h2 moves from row 2 to row 1.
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
        // The list is edited in place, so the survivors' names are gathered only afterwards.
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
