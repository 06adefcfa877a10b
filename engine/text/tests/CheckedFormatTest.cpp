#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/text/CheckedFormat.h"

namespace Tk3D {
namespace {

TEST(CheckedFormat, MatchingTextsAreFormatted)
{
    EXPECT_EQ(formatChecked("Player %s wins %d frames", {"Anna", 3}), "Player Anna wins 3 frames");
    EXPECT_EQ(formatChecked("%02d.%02d.%04d", {7, 3, 2026}), "07.03.2026");
    EXPECT_EQ(formatChecked("%-6s|%5.1f|%x|%X|%o|%u", {"ab", 2.25, 255, 255, 8, 7u}), "ab    |  2.2|ff|FF|10|7");
    EXPECT_EQ(formatChecked("%ld %lu %hd %lld %zu", {-5L, 5UL, 3, -1LL, std::size_t(9)}), "-5 5 3 -1 9");
    EXPECT_EQ(formatChecked("%g %e", {0.5, 1.0}), "0.5 1.000000e+00");
    EXPECT_EQ(formatChecked("%c%c", {'o', 'k'}), "ok");
    EXPECT_EQ(formatChecked("%ls", {"length ignored"}), "length ignored");
    EXPECT_EQ(formatChecked("100%% sure", {}), "100% sure");
    EXPECT_EQ(formatChecked("%.3s", {std::string("abcdef")}), "abc");
    EXPECT_EQ(formatChecked("", {}), "");
    EXPECT_EQ(formatChecked("no conversions", {}), "no conversions");
}

TEST(CheckedFormat, AMismatchShowsTheTextAsItStands)
{
    struct Case {
        const char* format;
        std::vector<CFormatArg> args;
    };
    const Case cases[] = {
        {"Player %s wins", {}},    // a stray %s: nothing to read
        {"Frames: %d", {"three"}}, // %d for a text
        {"Name: %s", {3}},         // %s for an integer
        {"%f", {1}},               // a float for an integer
        {"%d", {1.5}},             // an integer for a float
        {"%d and %d", {1}},        // too few arguments
        {"%d", {1, 2}},            // too many arguments
        {"count%n", {}},           // %n writes: refused
        {"%n", {1}},               // even with an argument
        {"%p", {1}},               // addresses: refused
        {"%*d", {5, 1}},           // widths from arguments: refused
        {"%.*s", {2, "ab"}},       // precisions too
        {"%1000d", {1}},           // a width of four digits
        {"%.1000f", {1.0}},        // a precision of four digits
        {"50%", {}},               // a % at the end
        {"%l", {1}},               // a length without conversion
        {"%q", {1}},               // an unknown conversion
    };
    for (const Case& c : cases) {
        const std::span<const CFormatArg> args(c.args);
        EXPECT_FALSE(formatMatches(c.format, args)) << c.format;
        EXPECT_EQ(formatChecked(c.format, args), c.format);
    }
}

TEST(CheckedFormat, TextsWithZeroBytesOrWithoutTerminatorAreSafe)
{
    const char bytes[] = {'a', 'b', 'c'};
    EXPECT_EQ(formatChecked("[%s]", {std::string_view(bytes, 2)}), "[ab]");
    EXPECT_EQ(formatChecked("[%s]", {std::string("x\0y", 3)}), "[x]");
    EXPECT_EQ(formatChecked("[%s]", {static_cast<const char*>(nullptr)}), "[]");
    EXPECT_EQ(formatChecked(std::string_view("%d\0%s", 5), {1, "t"}), std::string("1\0t", 3));
}

} // namespace
} // namespace Tk3D
