// The typing rules of one-line text fields, typed byte by byte as an input line applies them.
#include <gtest/gtest.h>

#include <string>

#include "engine/ui/LineEdit.h"

namespace Tk3D::UI {
namespace {

// Runs the rules for typing, blank text and the blinking cursor on plain strings, with no text
// field or window. typeIntoLine changes the string in place, one byte per call, and its result
// says whether the byte edited the text, was ignored, or was enter or escape. No state carries
// over from one case to the next.
TEST(LineEditTest, TypedBytesEditTheTextByTheFieldsRules)
{
    struct Case {
        const char* what;
        std::string text;
        // The limit stops additions only: at 3 of 3 a "d" is ignored, while a backspace still
        // works and makes room for the "Z" after it. Zero and negative limits both refuse every
        // typed character.
        int32_t maxLength;
        std::string typed;
        std::string result;
        int edits; // bytes that changed the text
        int enters;
        int escapes;
    } cases[] = {
        {"full at the max length", "abc", 3, "d", "abc", 0, 0, 0},
        {"a leading space is refused", "", 3, " ", "", 0, 0, 0},
        {"a space after a character", "", 3, "a ", "a ", 2, 0, 0},
        {"two characters in one frame", "", 8, "xy", "xy", 2, 0, 0},
        {"backspace on an empty text", "", 3, "\b", "", 0, 0, 0},
        {"backspace takes the last character", "ab", 3, "\b", "a", 1, 0, 0},
        {"backspace then typing", "abc", 3, "\bZ", "abZ", 2, 0, 0},
        {"control characters are ignored", "a", 9, "\t\x01\x1f", "a", 0, 0, 0},
        {"bytes from 128 up are characters", "", 3, "\xe9\xff", "\xe9\xff", 2, 0, 0},
        {"enter and escape leave the text", "ab", 3, "\r\x1b", "ab", 0, 1, 1},
        {"no room at all", "", 0, "a", "", 0, 0, 0},
        {"a negative max length", "", -1, "a", "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        int edits = 0, enters = 0, escapes = 0;
        for (char ch : c.typed) {
            // The cast matters where char is signed: there "\xe9" is negative and would not arrive
            // as the byte 233.
            switch (typeIntoLine(text, c.maxLength, uint8_t(ch))) {
            case LineKey::Edited:
                ++edits;
                break;
            case LineKey::Enter:
                ++enters;
                break;
            case LineKey::Escape:
                ++escapes;
                break;
            case LineKey::Ignored:
                break;
            }
        }
        EXPECT_EQ(text, c.result) << c.what;
        EXPECT_EQ(edits, c.edits) << c.what;
        EXPECT_EQ(enters, c.enters) << c.what;
        EXPECT_EQ(escapes, c.escapes) << c.what;
    }
}

// Only the space character is blank here; a tab counts as content, unlike in the usual whitespace
// tests.
TEST(LineEditTest, OnlySpacesCountAsNothing)
{
    EXPECT_FALSE(holdsNonSpace(""));
    EXPECT_FALSE(holdsNonSpace("   "));
    EXPECT_TRUE(holdsNonSpace("  a"));
    EXPECT_TRUE(holdsNonSpace("\t"));
}

TEST(LineEditTest, TheCursorShowsInTheSecondHalfOfEachCycle)
{
    struct Case {
        uint32_t time;
        bool cursor;
    } cases[] = {{0, false},    {500, false}, {501, true},         {999, true},
                 {1000, false}, {1501, true}, {0xFFFFFFFFu, false}}; // 4294967295 mod 1000 = 295
    // The period of 500 is half a cycle, and the bar shows while time mod 1000 is above 500: 500
    // gives none, 501 and 1501 do, and 1000 starts over.
    for (const Case& c : cases)
        EXPECT_EQ(lineWithCursor("ab", c.time, 500), c.cursor ? "ab|" : "ab") << c.time;
    // A period below 1 (refused when read) still never divides by zero.
    EXPECT_EQ(lineWithCursor("ab", 3, 0), "ab");
    // A negative period gives the bare text as well.
    EXPECT_EQ(lineWithCursor("ab", 3, -4), "ab");
}

} // namespace
} // namespace Tk3D::UI
