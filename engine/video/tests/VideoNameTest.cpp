/*
 * Checks that widenVideoName maps each byte to the wide character of the same value, those above
 * 0x7F included, and accepts an empty name.
 */
#include <gtest/gtest.h>

#include "engine/video/VideoName.h"

namespace Tk3D {
namespace {

TEST(VideoName, EachByteBecomesOneCharacter)
{
    const std::optional<std::wstring> wide = widenVideoName("intro\xE9\xFF.avi");
    ASSERT_TRUE(wide);
    EXPECT_EQ(*wide, std::wstring(L"intro\u00E9\u00FF.avi"));
    EXPECT_EQ(widenVideoName(""), std::wstring());
}

TEST(VideoName, LimitedTo259Characters)
{
    const std::string longest(259, 'v');
    const std::optional<std::wstring> wide = widenVideoName(longest);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->size(), 259u);
    // One character over the limit gives no value at all, not a shortened name.
    EXPECT_FALSE(widenVideoName(std::string(260, 'v')));
    EXPECT_FALSE(widenVideoName(std::string(100000, 'v')));
}

} // namespace
} // namespace Tk3D
