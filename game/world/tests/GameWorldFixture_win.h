// The world started on the game's own data (the Media folder and what the build generated) in
// the test device's window, as start-up starts it: the start menus are up and the first room is
// loaded. Subclasses may prepare the window before the world starts (prepareWindow).
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include "engine/device/tests/DeviceFixture_win.h"
#include "engine/frame/EngineFrame.h"
#include "engine/frame/Frame_win.h"
#include "engine/psd/PSDScene_win.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/resource/tests/HostPath_win.h"
#include "engine/scene/DeviceCamera_win.h"
#include "engine/scenefile/SceneCache_win.h"
#include "engine/scenefile/SceneKindsRender_win.h"
#include "engine/scenefile/SceneKindsTexture_win.h"
#include "engine/texture/TextureGenerators_win.h"
#include "game/input/ActionMap_win.h"
#include "game/input/ScriptedInput.h"
#include "game/input/tests/XEvents_win.h"
#include "game/pool/Game.h"
#include "game/world/WorldDevice_win.h"

namespace Tk3D::Testing {

class CGameWorldTest : public DeviceTest {
protected:
    CGameWorldTest(UINT width, UINT height) : DeviceTest(width, height) {}

    void SetUp() override
    {
        DeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        installDeviceCameraLink();
        installTextureGenerators();
        installRenderSceneKinds();
        installTextureSceneKinds();
        installPSDSceneLoader();
        resetResourceSearch();
        ASSERT_EQ(mountResources(hostPathForWine(TK_MEDIA_DIR).c_str()), 1);
        ASSERT_EQ(mountResources(hostPathForWine(TK_GENERATED_MEDIA_DIR).c_str()), 1);
        window = dev.window();
        prepareWindow();

        startWorld();
        // The game reads the devices of its own window: here the test's.
        createInput(window);
        world = &JWorld::instance();
        // The world's frames read a scripted keyboard and mouse, untouched unless a case presses
        // them: the real devices' state is shared by every program of the tests' Wine prefix, and
        // the game cases running beside these tests press keys. A case of the real devices takes
        // them back (directInputSource()).
        world->inputSource = &source;
    }
    void TearDown() override
    {
        if (world) {
            world->inputSource = nullptr;
            setInputCaptured(false);
            shutdownWorld();
        }
        JPlayer::getPlayers().clear();
        setLayeredImageSceneLoader(nullptr);
        resetResourceSearch();
        DeviceTest::TearDown();
    }
    virtual void prepareWindow() {}

    // One frame of `ms` milliseconds as the application runs it: the update (the world's, which
    // reads the devices and paces the frame) and the drawing into the cleared back buffer.
    void drawFrame(uint32_t ms = 20)
    {
        pumpWindowMessages();
        engineFrameMove(ms);
        dev.get()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR(0xFF000000), 1.0f, 0);
        engineRender();
    }
    // A nine-ball match of two players at this computer, the first aiming.
    void startNineBallMatch()
    {
        for (const JPtr<JGame>& type : gameTypes())
            if (type->getName() == "9ball")
                world->pendingGame = type;
        ASSERT_TRUE(world->pendingGame);
        JPlayer::getPlayers() = {makeJ<JLocalPlayer>("Ann"), makeJ<JLocalPlayer>("Ben")};
        world->startGame();
        world->setState(kStateAiming);
    }

    HWND window = nullptr;
    JWorld* world = nullptr;
    CActionMapState bindings;
    CScriptedInputSource source{bindings};
    int keyboard = source.addKeyboard(parseGuid("{6F1D2B61-D5A0-11CF-BFC7-444553540000}").value());
    int mouse = source.addMouse(parseGuid("{6F1D2B60-D5A0-11CF-BFC7-444553540000}").value());
};

} // namespace Tk3D::Testing
