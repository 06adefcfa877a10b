/*
 * Checks that a locale text yields its charset number whatever the name's case or quotes, and
 * nullopt for an unknown name or empty text.
 */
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
    // A charset key in second place, after another key, is not found.
    EXPECT_EQ(charsetOf("language en charset greek"), std::nullopt);
    EXPECT_EQ(charsetOf(""), std::nullopt);
}

} // namespace
} // namespace Tk3D
