// The player pages' rules without a device: the enabled buttons for every kind of page and
// match size, and the names a new profile may take.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "game/menus/PlayerPageRules.h"

namespace Tk3D {
namespace {

// The expected values follow from the player count and the limits. Play needs a game and a count
// within its limits, add is off once the count reaches the maximum, and remove needs at least one
// player. A joiner also needs a chosen session, but there one player is enough.
TEST(PlayerPageRules, ButtonsFollowThePendingGameAndThePage)
{
    const CPlayerLimits two{2, 2};
    const CPlayerLimits oneToFour{1, 4};
    struct Case {
        const char* what;
        const CPlayerLimits* game;
        bool joining;
        bool sessionChosen;
        std::size_t players;
        CPlayerPageButtons expected; // play, add, remove
    };
    // With limits 2..2, one local player may not play, yet the same count may when joining a
    // chosen session, since the host's side brings the rest. Three players, above the maximum,
    // block play in both.
    const Case cases[] = {
        {"no pending game, empty", nullptr, false, false, 0, {false, true, false}},
        {"no pending game, players", nullptr, false, false, 3, {false, true, true}},
        {"no pending game, joining", nullptr, true, true, 1, {false, true, true}},
        {"local 2..2, none", &two, false, false, 0, {false, true, false}},
        {"local 2..2, one", &two, false, false, 1, {false, true, true}},
        {"local 2..2, two", &two, false, false, 2, {true, false, true}},
        {"local 2..2, three", &two, false, false, 3, {false, false, true}},
        {"local 1..4, one", &oneToFour, false, false, 1, {true, true, true}},
        {"local 1..4, four", &oneToFour, false, false, 4, {true, false, true}},
        {"joining, no session chosen", &two, true, false, 2, {false, false, true}},
        {"joining, chosen, none", &oneToFour, true, true, 0, {false, true, false}},
        {"joining, chosen, one below the minimum", &two, true, true, 1, {true, true, true}},
        {"joining, chosen, too many", &two, true, true, 3, {false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CPlayerPageButtons b = playerPageButtons(c.game, c.joining, c.sessionChosen, c.players);
        EXPECT_EQ(b.play, c.expected.play);
        EXPECT_EQ(b.add, c.expected.add);
        EXPECT_EQ(b.remove, c.expected.remove);
    }
}

TEST(PlayerPageRules, NewProfileNamesLoseTrailingBlanksOnlyAndMustBeNew)
{
    JPlayer::ProfileMap profiles;
    // The player pointer is null, so the results rest on the map's keys alone.
    profiles.emplace("Anna", nullptr);
    struct Case {
        const char* typed;
        std::optional<std::string> expected;
    };
    // Only spaces at the end go: "Bert\t" keeps its tab and " Be rt " its leading and inner
    // spaces. "ANNA  " is refused because trimming comes before a comparison that ignores case,
    // while "Annabel" passes because a shared beginning is no match.
    const Case cases[] = {
        {"Bert", "Bert"},       {"Bert  ", "Bert"},       {"  Bert", "  Bert"},   {" Be rt ", " Be rt"},
        {"Bert\t", "Bert\t"},   {"", std::nullopt},       {"   ", std::nullopt},  {"Anna", std::nullopt},
        {"anna", std::nullopt}, {"ANNA  ", std::nullopt}, {"Annabel", "Annabel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.typed + "\"");
        EXPECT_EQ(newProfileName(c.typed, profiles), c.expected);
    }
    // The trimming itself returns an empty string for a text of blanks; it is newProfileName that
    // turns this into "no name".
    EXPECT_EQ(withoutTrailingBlanks("a b  "), "a b");
    EXPECT_EQ(withoutTrailingBlanks(" "), "");
}

} // namespace
} // namespace Tk3D
