/*
 * Reads the system arrow cursor into an image and sets it on a Direct3D device, checking the
 * pixels and the return codes.
 */
#include <gtest/gtest.h>

#include "engine/app/DeviceCursor_win.h"
#include "engine/device/tests/TestDevice_win.h"

namespace Tk3D {
namespace {

TEST(DeviceCursor, ReadsTheArrowWithItsHotSpotAndTransparentCorner)
{
    CursorImage image;
    // The checks below read the image, so a failed read ends the test here.
    ASSERT_TRUE(readCursorImage(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)), image));
    EXPECT_GT(image.width, 0u);
    EXPECT_GT(image.height, 0u);
    EXPECT_EQ(image.pixels.size(), size_t(image.width) * image.height);
    EXPECT_LT(image.hotX, image.width);
    EXPECT_LT(image.hotY, image.height);
    // The bottom-right corner of the arrow is transparent; some pixel is opaque.
    EXPECT_EQ(image.pixels.back() >> 24, 0u);
    bool opaque = false;
    // The top byte of a pixel is its alpha: 0xFF is opaque, 0 is transparent.
    for (uint32_t p : image.pixels)
        opaque = opaque || (p >> 24) == 0xFF;
    EXPECT_TRUE(opaque);
}

TEST(DeviceCursor, SetsTheDeviceCursor)
{
    Testing::TestDevice device;
    ASSERT_TRUE(device.ok());
    EXPECT_EQ(setDeviceCursor(device.get(), LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW))), D3D_OK);
    // A null cursor is refused with E_FAIL, even though the device is valid and took a cursor just
    // before.
    EXPECT_EQ(setDeviceCursor(device.get(), nullptr), E_FAIL);
}

} // namespace
} // namespace Tk3D
