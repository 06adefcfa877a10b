#include <gtest/gtest.h>

#include <string>

#include "engine/text/StructuredDataText.h"
#include "game/main/StartupTexts.h"

namespace Tk3D {
namespace {

std::optional<uint32_t> charsetOf(const std::string& text)
{
    CStructuredDataText r;
    r.open(text.data(), text.size());
    return readLocaleCharset(r);
}

TEST(StartupTexts, LocaleCharsetIsTheFirstKeyOnly)
{
    EXPECT_EQ(charsetOf("charset SYMBOL"), 2u);
    EXPECT_EQ(charsetOf("Charset \"ansi\""), 0u);
    EXPECT_EQ(charsetOf("charset russian"), 204u);
    EXPECT_EQ(charsetOf("charset GB2312"), 134u);
    EXPECT_EQ(charsetOf("charset latin"), std::nullopt);
    EXPECT_EQ(charsetOf("language en charset greek"), std::nullopt);
    EXPECT_EQ(charsetOf(""), std::nullopt);
}

TEST(StartupTexts, TopLevelTextsIgnoreCaseAndSkipSections)
{
    const std::string text = "windowTitle \"Table Game\"\n"
                             "menu { windowTitle inner title x }\n"
                             "loadingText \"Loading...\"\n"
                             "a 1 A 2\n";
    CStructuredDataText r;
    r.open(text.data(), text.size());
    const auto texts = readTopLevelTexts(r);
    EXPECT_EQ(textOf(texts, "WINDOWTITLE"), "Table Game");
    EXPECT_EQ(textOf(texts, "loadingText"), "Loading...");
    EXPECT_EQ(textOf(texts, "a"), "2");
    EXPECT_EQ(textOf(texts, "title"), "title"); // only inside a section: the key itself
    EXPECT_EQ(textOf(texts, "missing"), "missing");
}

} // namespace
} // namespace Tk3D
