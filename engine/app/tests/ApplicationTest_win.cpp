#include <gtest/gtest.h>

#include <string>

#include "engine/app/Application_win.h"
#include "engine/device/Device_win.h"
#include "engine/video/VideoTools_win.h"

namespace Tk3D {
namespace {

// One application frame per process: the whole life of the window in one test, in order.
TEST(Application, WindowFramesInputSettingsAndClose)
{
    CoInitialize(nullptr); // as the program does before it creates the window
    CApplication& app = application();
    app.setWindowTitle(std::string(300, 't').c_str());
    EXPECT_EQ(std::string(app.title()).size(), 259u);
    app.setWindowTitle("application test");
    app.settings.windowed = 1;
    app.settings.width = 320;
    app.settings.height = 240;
    EXPECT_EQ(app.introVideo(), "");
    EXPECT_EQ(app.videoTools(), nullptr);
    // A pending intro video plays once, when the device's first loading screen is drawn; one that
    // cannot start is passed over.
    app.setIntroVideo("no such intro.avi");

    ASSERT_EQ(app.create(nullptr), 0);
    ASSERT_NE(getDevice(), nullptr);
    EXPECT_EQ(app.introVideo(), "");
    EXPECT_NE(app.videoTools(), nullptr);
    EXPECT_TRUE(app.isWindowed());
    EXPECT_TRUE(isDeviceRestored());
    const HWND window = app.mainWindow();
    ASSERT_NE(window, nullptr);
    // The window has no menu: its client area, and the back buffer, are the settings' size.
    RECT client{};
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right - client.left, 320);
    EXPECT_EQ(client.bottom - client.top, 240);

    // A click released before the frame (at client point 240, 60, wherever the cursor is now), a
    // wheel notch and a half, a typed character.
    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(240, 60));
    SendMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(240, 60));
    SendMessageA(window, WM_MOUSEWHEEL, MAKEWPARAM(0, 180), 0);
    SendMessageA(window, WM_CHAR, 'a', 0);
    EXPECT_EQ(app.typedText(), "a");
    EXPECT_EQ(app.render3DEnvironment(), S_OK);
    EXPECT_TRUE(pointerInput().current.left);
    EXPECT_FLOAT_EQ(pointerInput().current.x, 0.5f); // the click's place
    EXPECT_FLOAT_EQ(pointerInput().current.y, 0.5f);
    EXPECT_EQ(pointerInput().current.wheel, 1);
    EXPECT_EQ(pointerInput().previous.wheel, 1); // copied after the frame
    EXPECT_EQ(app.typedText(), "");

    SendMessageA(window, WM_MOUSEWHEEL, MAKEWPARAM(0, 60), 0); // with the kept half: one more notch
    EXPECT_EQ(app.render3DEnvironment(), S_OK);
    EXPECT_FALSE(pointerInput().current.left); // released at the same place
    EXPECT_FLOAT_EQ(pointerInput().current.x, 0.5f);
    EXPECT_EQ(pointerInput().current.wheel, 1);
    EXPECT_EQ(app.frameTimes().count(), 2u);
    EXPECT_LE(app.frameTimes().longest(), 0.25);
    EXPECT_EQ(app.formatFrameTimes().rfind("FPS Med: ", 0), 0u);

    // Video settings applied in place keep the device; a re-creation makes a new one.
    IDirect3DDevice9* before = getDevice();
    app.applyVideoSettings(false, true);
    EXPECT_EQ(getDevice(), before);
    EXPECT_TRUE(isDeviceRestored());
    app.applyVideoSettings(true, true);
    ASSERT_NE(getDevice(), nullptr);
    EXPECT_TRUE(isDeviceRestored());
    EXPECT_NE(app.videoTools(), nullptr); // made again with the new device
    EXPECT_EQ(app.render3DEnvironment(), S_OK);

    // Closing ends the loop and releases the device.
    PostMessageA(app.mainWindow(), WM_CLOSE, 0, 0);
    EXPECT_EQ(app.run(), 0);
    EXPECT_EQ(getDevice(), nullptr);
    EXPECT_EQ(app.videoTools(), nullptr); // released with the device objects
    EXPECT_EQ(app.mainWindow(), nullptr);
    EXPECT_FALSE(IsWindow(window));
}

} // namespace
} // namespace Tk3D
