// The world itself in a window on the game's own data, driven by the display's real keyboard and
// mouse: X events sent with the host's xdotool reach the window, DirectInput delivers them as the
// action map's items, and the world's frame update acts on them in a running nine-ball match.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>

#include "data/generator/MenuImages.h"
#include "engine/frame/EngineFrame.h"
#include "engine/frame/Frame_win.h"
#include "engine/scenefile/SceneCache_win.h"
#include "engine/ui/UIRoot.h"
#include "game/input/ActionMap_win.h"
#include "game/input/DirectInputSource_win.h"
#include "game/input/tests/XEvents_win.h"
#include "game/pool/Game.h"
#include "game/update/FrameClock_win.h"
#include "game/world/WorldDevice_win.h"
#include "game/world/tests/GameWorldFixture_win.h"
#include "tests/support/Eventually.h"

namespace Tk3D::Testing {
namespace {

constexpr int kWindowWidth = 320, kWindowHeight = 240;

class WorldRealInput : public CGameWorldTest {
protected:
    WorldRealInput() : CGameWorldTest(kWindowWidth, kWindowHeight) {}

    void SetUp() override
    {
        CGameWorldTest::SetUp();
        if (world)
            world->inputSource = &directInputSource(); // the display's keyboard and mouse
    }
    void prepareWindow() override
    {
        SetWindowLongPtrA(window, GWL_STYLE, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        SetWindowPos(window, HWND_TOP, 40, 40, kWindowWidth, kWindowHeight, SWP_SHOWWINDOW | SWP_FRAMECHANGED);
        focus();
    }

    // The pointer goes over the window too: without a window manager the display's keys go to the
    // window under the pointer, and giving the input back puts the pointer where it was before.
    void focus()
    {
        RECT box{};
        GetWindowRect(window, &box);
        SetCursorPos((box.left + box.right) / 2, (box.top + box.bottom) / 2);
        focusWindow(window);
    }
    // Sends X events with xdotool to the window in front; they follow asynchronously.
    void xdotool(const std::string& arguments)
    {
        focus();
        std::string error;
        ASSERT_TRUE(sendXEvents(arguments, error)) << error;
    }
    // One frame of the engine, as the application runs it: the update (the world's, which reads
    // the devices and paces the frame) and the drawing.
    void frame()
    {
        drawFrame();
        mouseSumX += heldInput().mouseDeltaX;
        mouseSumY += heldInput().mouseDeltaY;
        if (heldInput().heldAction != 0)
            lastHeld = heldInput().heldAction;
    }
    // Runs frames until `done` holds; false when it never did.
    bool framesUntil(const std::function<bool()>& done)
    {
        return Testing::eventually([&] {
            frame();
            return done();
        });
    }

    float mouseSumX = 0;
    float mouseSumY = 0;
    uint32_t lastHeld = 0;
};

TEST_F(WorldRealInput, KeysAndMouseReachTheWorldInAMatchAndEscapeShowsTheInGameMenu)
{
    ASSERT_EQ(world->state, kStateStartMenus);
    ASSERT_TRUE(UI::JUIRoot::getRoot()) << "the menus are loaded";

    // A nine-ball match of two players at this computer.
    startNineBallMatch();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(world->state, kStateAiming);
    ASSERT_TRUE(isInputCaptured()) << "a player aiming owns keyboard and mouse";
    ASSERT_TRUE(framesUntil([] { return true; }));
    ASSERT_EQ(GetForegroundWindow(), window);
    dev.saveShot("world_real_input_match");

    // S held is the frame's hold action until it is released.
    xdotool("keydown s");
    EXPECT_TRUE(framesUntil([] { return heldInput().heldAction == 0x4; })) << "S was not seen";
    xdotool("keyup s");
    EXPECT_TRUE(framesUntil([] { return heldInput().heldAction == 0; })) << "S's release was not seen";

    // Shift held switches to picking targets, its release back to aiming.
    xdotool("keydown shift");
    EXPECT_TRUE(framesUntil([&] { return world->state == kStatePickingTargets; })) << "Shift was not seen";
    xdotool("keyup shift");
    EXPECT_TRUE(framesUntil([&] { return world->state == kStateAiming; })) << "Shift's release was not seen";
    focus();

    // X turns to the top view, A back behind the cue; T shows the aim traces.
    xdotool("key x");
    EXPECT_TRUE(framesUntil([&] { return world->cameraMode == 1; })) << "X was not seen";
    xdotool("key a");
    EXPECT_TRUE(framesUntil([&] { return world->cameraMode == 0; })) << "A was not seen";
    const bool traces = world->aimTraces;
    xdotool("key t");
    EXPECT_TRUE(framesUntil([&] { return world->aimTraces != traces; })) << "T was not seen";

    // The mouse: its movement, scaled by the sensitivity, is the frame's mouse delta.
    mouseSumX = mouseSumY = 0;
    xdotool("mousemove_relative -- 12 0");
    EXPECT_TRUE(framesUntil([&] { return mouseSumX > 0; })) << "the mouse's movement was not seen";
    EXPECT_EQ(mouseSumY, 0.0f);

    // Escape asks for the in-game menu: the world pauses, gives the mouse back and shows the menu.
    xdotool("key Escape");
    EXPECT_TRUE(framesUntil([&] { return world->paused; })) << "Escape was not seen";
    EXPECT_FALSE(isInputCaptured());
    frame();
    frame();
    dev.saveShot("world_real_input_menu");
    JPtr<UI::JUIObject> menu;
    UI::getUIObject("page_ingame_menu", menu);
    EXPECT_TRUE(menu->isVisible());
    const uint32_t plate = dev.readBackBufferPixel((PoolData::kStartButtonX + 4) * kWindowWidth / PoolData::kMenuWidth,
                                                   (PoolData::kStartButtonTop + PoolData::kStartButtonH / 2) *
                                                       kWindowHeight / PoolData::kMenuHeight);
    EXPECT_TRUE(closeTo(plate, PoolData::kButtonPlate, 12)) << "the menu's first button: " << std::hex << plate;
}

} // namespace
} // namespace Tk3D::Testing
