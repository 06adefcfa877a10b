/*
 * Loads splash image sets from text and checks how one image is drawn from a named set. Each load
 * starts from a set that must vanish, so leftovers show up as a failure. The choice uses the
 * program-wide random generator, so the tests compare draw counts before and after a call instead
 * of relying on absolute values.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/core/Random.h"
#include "engine/text/StructuredDataText.h"
#include "engine/text/tests/ReadText.h"
#include "game/main/SplashSets.h"

namespace Tk3D {
namespace {

JSplashSets load(const std::string& text)
{
    CStructuredDataText r;
    r.open(text.data(), text.size());
    JSplashSets sets;
    sets.sets["stale"] = {"old.bmp"}; // loading empties the sets first
    loadSplashSets(sets, r);
    return sets;
}

std::string loadError(const std::string& text)
{
    return Testing::readTextError(text, [](CStructuredDataText& r) {
        JSplashSets sets;
        loadSplashSets(sets, r);
    });
}

TEST(SplashSets, SetsIgnoreCaseAndKeepFileOrder)
{
    // The last section differs from the first only in case, so d.bmp joins the images of "default"
    // and two sets remain, not three.
    const JSplashSets sets = load("Default { a.bmp \"b c.jpg\" }\nnight { n.bmp }\nDEFAULT { d.bmp }");
    EXPECT_EQ(sets.sets.count("stale"), 0u);
    ASSERT_EQ(sets.sets.size(), 2u);
    const auto it = sets.sets.find("default");
    ASSERT_NE(it, sets.sets.end());
    EXPECT_EQ(it->second, (std::vector<std::string>{"a.bmp", "b c.jpg", "d.bmp"}));
}

TEST(SplashSets, OneImageIsAlwaysChosenAndFourAboutEquallyOften)
{
    seedRandom(12345);
    const JSplashSets sets = load("one { only.bmp } four { 1 2 3 4 }");
    const uint64_t before = randomDrawCount();
    EXPECT_EQ(chooseSplash(sets, "ONE"), "only.bmp");
    // A set with a single image still uses up one random number.
    EXPECT_EQ(randomDrawCount() - before, 1u);
    std::map<std::string, int> counts;
    for (int i = 0; i < 4000; ++i)
        ++counts[chooseSplash(sets, "four").value()];
    ASSERT_EQ(counts.size(), 4u);
    // 4000 choices among four images give 1000 each on average with a standard deviation of about
    // 27 (the root of 4000 * 0.25 * 0.75), so a margin of 150 is wide; the fixed seed also makes
    // the counts repeatable.
    for (const auto& [image, n] : counts)
        EXPECT_NEAR(n, 1000, 150) << image;
}

TEST(SplashSets, AMissingOrEmptySetChoosesNothingAndDrawsNothing)
{
    // An empty section loads without an error; the failure to choose comes later, as nullopt.
    const JSplashSets sets = load("default { }");
    const uint64_t before = randomDrawCount();
    EXPECT_EQ(chooseSplash(sets, "default"), std::nullopt);
    EXPECT_EQ(chooseSplash(sets, "night"), std::nullopt);
    EXPECT_EQ(chooseSplash(load(""), "default"), std::nullopt);
    EXPECT_EQ(randomDrawCount(), before);
}

TEST(SplashSets, MalformedFilesFail)
{
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"splash.bmp", "Section is expected"},
        {"default { a.bmp } loose.bmp", "Section is expected"},
        {"{ a.bmp }", "Opening section while data is expected"},
        {"default { inner { a.bmp } }", "Opening section while data is expected"},
        {"default { a.bmp", "Unmatched {"},
    };
    for (const Case& c : cases) {
        const std::string error = loadError(c.text);
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " gave " << error;
    }
}

} // namespace
} // namespace Tk3D
