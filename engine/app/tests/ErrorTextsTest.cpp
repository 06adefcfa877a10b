/*
 * Checks the messages for fatal error codes: the exact wording for some of them, and two rules
 * that must hold over a whole range.
 */
#include <gtest/gtest.h>

#include "engine/app/ErrorTexts.h"

namespace Tk3D {
namespace {

TEST(ErrorTexts, KnownCodesEndWithTheExitSentence)
{
    EXPECT_EQ(fatalErrorText(kAppErrResetFailed), "Could not reset the Direct3D device.\n\nThis sample will now exit.");
    // These raw values are the standard codes E_OUTOFMEMORY, D3DERR_OUTOFVIDEOMEMORY and, below,
    // E_FAIL.
    EXPECT_EQ(fatalErrorText(0x8007000E), "Not enough memory.\n\nThis sample will now exit.");
    EXPECT_EQ(fatalErrorText(0x8876017C), "Not enough video memory.\n\nThis sample will now exit.");
    EXPECT_EQ(
        fatalErrorText(0x80004005),
        "Generic application error. Enable\ndebug output for detailed information.\n\nThis sample will now exit.");
}

TEST(ErrorTexts, NoTextPromisesADeviceList)
{
    // Both ends are included, which makes twelve codes. The failing code is printed in
    // hexadecimal.
    for (uint32_t hr = 0x82000001; hr <= 0x8200000C; ++hr) {
        const std::string text = fatalErrorText(hr);
        EXPECT_EQ(text.find("F2"), std::string::npos) << std::hex << hr;
        EXPECT_NE(text.find("This sample will now exit."), std::string::npos);
    }
    EXPECT_EQ(fatalErrorText(kAppErrNoWindowedHal),
              "Your Direct3D hardware accelerator cannot\nrender into a window.\nPlease choose another display mode in "
              "the\nvideo settings.\n\nThis sample will now exit.");
}

} // namespace
} // namespace Tk3D
