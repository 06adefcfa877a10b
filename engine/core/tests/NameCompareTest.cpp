// Names compared without regard to case: only A to Z fold, in narrow and wide names alike, and the
// order is that of the folded characters as unsigned values.
#include "engine/core/NameCompare.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace Tk3D;

TEST(NameCompare, OnlyTheLettersAToZFold)
{
    struct Case {
        const char* a;
        const char* b;
        int order; // of a against b
    };
    const Case cases[] = {
        {"mainMap", "MAINMAP", 0},
        {"", "", 0},
        {"Shaders\\Default.FX", "shaders\\default.fx", 0},
        {"mainMap", "mainMaps", -1}, // a prefix first
        {"a", "B", -1},
        {"Z", "a", 1},
        {"_", "a", -1},       // '_' (0x5f) sorts before the folded letters, as in a lower-case listing
        {"\xc9", "\xe9", -1}, // bytes past ASCII compare as they are, unsigned
        {"\xe9", "e", 1},
        {"@", "`", -1}, // the neighbours of A-Z and a-z do not fold
        {"[", "{", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(compareIgnoringCase<char>(c.a, c.b), c.order);
        EXPECT_EQ(compareIgnoringCase<char>(c.b, c.a), -c.order);
        EXPECT_EQ(equalsIgnoringCase(c.a, c.b), c.order == 0);
        EXPECT_EQ(lessIgnoringCase(c.a, c.b), c.order < 0);
        EXPECT_EQ(CNameLess()(c.a, c.b), c.order < 0);
    }
}

TEST(NameCompare, WideNamesFollowTheSameRule)
{
    EXPECT_TRUE(equalsIgnoringCase(std::wstring_view(L"gEngine"), L"GENGINE"));
    EXPECT_FALSE(equalsIgnoringCase(std::wstring_view(L"\u00c9"), L"\u00e9"));
    EXPECT_TRUE(CNameLess()(std::wstring_view(L"ambient"), L"Diffuse"));
    EXPECT_FALSE(CNameLess()(std::wstring_view(L"Diffuse"), L"DIFFUSE"));
}

TEST(NameCompare, NameMapsFindAnyCaseAndKeepTheFirstSpelling)
{
    std::map<std::string, int, CNameLess> names;
    names.emplace("Ball.x", 1);
    EXPECT_FALSE(names.emplace("BALL.X", 2).second);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names.begin()->first, "Ball.x");
    EXPECT_EQ(names.find(std::string_view("ball.X"))->second, 1);
    EXPECT_EQ(names.count("ball.y"), 0u);
    static_assert(equalsIgnoringCase("Tint", "tINT") && lessIgnoringCase("a", "B"));
}
