/*
 * Checks that escaped text reads back unchanged, and that formatting works both into a string that
 * grows and into a buffer of fixed size.
 */
#include <gtest/gtest.h>

#include "engine/text/Format.h"
#include "engine/text/StructuredDataText.h"

namespace Tk3D {
namespace {

TEST(Escape, WritesTheFiveEscapesAndReadsBack)
{
    EXPECT_EQ(CStructuredDataText::escape("\\\""), "\\\\\\\"");
    // The length of 11 is given because the text contains a zero byte, where a plain literal would
    // end.
    const std::string original("a\r\nb\\c\"d\0e\xE9", 11);
    const std::string escaped = CStructuredDataText::escape(original);
    EXPECT_EQ(escaped, std::string("a\\r\\nb\\\\c\\\"d\\0e\xE9"));
    const std::string quoted = "\"" + escaped + "\"";
    CStructuredDataText r;
    r.open(quoted.data(), quoted.size());
    EXPECT_EQ(r.getToken(), original);
}

TEST(Format, FormatsAnyLength)
{
    const std::string longText(1000, 'x');
    EXPECT_EQ(formatString("%s-%d", longText.c_str(), 42), longText + "-42");
    EXPECT_EQ(formatString("%s", ""), "");
}

TEST(Format, BufferIsBoundedAndEnded)
{
    char buffer[kFormatBufferSize];
    formatIntoBuffer(buffer, "%g", 1.5);
    EXPECT_STREQ(buffer, "1.5");
    const std::string longText(1000, 'y');
    formatIntoBuffer(buffer, "%s", longText.c_str());
    // One byte of the buffer goes to the terminator, so the text is cut to one less than its size.
    EXPECT_EQ(std::string(buffer), longText.substr(0, kFormatBufferSize - 1));
}

} // namespace
} // namespace Tk3D
