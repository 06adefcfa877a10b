// The notices of players by name in a box of a few lines: as many names as fit, and how many more.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/tests/FixedMeasurer.h"
#include "game/menus/NamesNotice.h"

namespace Tk3D {
namespace {

// In order: one name, several names, the joint before the last name, and the joint before a count.
// The "\r" is a line break that gives the words a line of their own, leaving two of three lines
// for names.
const CNamesTexts kLeft{"%s has left the game.", "%s\rhave left the game.", "%s and %s", "%s and %d more"};
// Has no line break, so names and words must share the single line.
const CNamesTexts kJoined{"%s has joined.", "%s have joined.", "%s and %s", "%s and %d more"};

TEST(NamesNotice, NamesTheMostThatFitItsLinesAndCountsTheRest)
{
    struct Case {
        const char* what;
        std::vector<std::string> names;
        // Players the caller knows of but does not name; they add to the count, as in "Ann, Bob
        // and 3 more" for two names and 3 unlisted.
        size_t unlisted;
        const CNamesTexts& texts;
        int32_t width;
        size_t lines;
        std::string shown;
    };
    const std::vector<std::string> guests(40, "Guest");
    // The count is what the box leaves out: four of forty guests fit, so 36 more. A single name
    // too wide is cut with "..." while the words stay whole, and the first name is kept even where
    // none fits. Without names the notice is empty, whatever the unlisted number.
    const Case cases[] = {
        {"one", {"Ann"}, 0, kLeft, 200, 3, "Ann has left the game."},
        {"two", {"Ann", "Bob"}, 0, kLeft, 200, 3, "Ann and Bob\rhave left the game."},
        {"five, a line as full as it goes", {"Ann", "Bob", "Cy", "Dee", "Eve"}, 0, kLeft, 100, 3,
         "Ann, Bob, Cy, Dee\rand Eve\rhave left the game."},
        {"forty", guests, 0, kLeft, 100, 3, "Guest, Guest, Guest,\rGuest and 36 more\rhave left the game."},
        {"two named of five", {"Ann", "Bob"}, 3, kLeft, 200, 3, "Ann, Bob and 3 more\rhave left the game."},
        {"a name wider than a line", {std::string(30, 'W')}, 0, kLeft, 100, 3, "WWWWWWWWWWW...\rhas left the game."},
        {"one line, all fit", {"Ann", "Bob", "Cy"}, 0, kJoined, 150, 1, "Ann, Bob and Cy have joined."},
        {"one line, two fit", {"Ann", "Bob", "Cy", "Dee"}, 0, kJoined, 160, 1, "Ann, Bob and 2 more have joined."},
        {"one line, none fits", {"Ann", "Bob", "Cy"}, 0, kJoined, 100, 1, "Ann and 2 more have joined."},
        {"one line, a name that leaves the words no room", {std::string(30, 'W')}, 0, kJoined, 100, 1,
         "WWWW... has joined."},
        {"nobody", {}, 4, kLeft, 200, 3, ""},
    };
    const CTextContent font;
    for (const Case& c : cases) {
        UI::Testing::CFixedMeasurer measurer;
        EXPECT_EQ(namesNotice(c.names, c.unlisted, c.texts, CNamesBox{c.width, c.lines, font, measurer}), c.shown)
            << c.what;
    }
}

// However many names it is given, a notice measures a bounded number of texts.
TEST(NamesNotice, ItsWorkIsBoundedByTheBoxNotByTheNames)
{
    const CTextContent font;
    UI::Testing::CFixedMeasurer few, many;
    namesNotice(std::vector<std::string>(10, "Guest"), 0, kLeft, CNamesBox{100, 3, font, few});
    namesNotice(std::vector<std::string>(1000, "Guest"), 0, kLeft, CNamesBox{100, 3, font, many});
    // Ten guests already overflow this box, so both calls fill it; a hundred times the names may
    // cost at most twice the measuring.
    EXPECT_LE(many.calls, 2 * few.calls) << few.calls;
}

} // namespace
} // namespace Tk3D
