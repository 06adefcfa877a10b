// The world as the engine's scene root, reading a scripted keyboard and mouse and a fake clock:
// frame(ms) runs one engine frame, the held input starts and ends empty.
#pragma once

#include <cstdint>

#include "engine/frame/EngineFrame.h"
#include "game/input/ScriptedInput.h"
#include "game/pool/tests/PoolFixture.h"
#include "game/update/tests/FakeFrameClock.h"

namespace Tk3D::Testing {

// The scripted keyboard's and mouse's instance identities.
inline const CGuid kFrameKeyboardGuid = parseGuid("{6F1D2B61-D5A0-11CF-BFC7-444553540000}").value();
inline const CGuid kFrameMouseGuid = parseGuid("{6F1D2B60-D5A0-11CF-BFC7-444553540000}").value();

class CWorldFrameFixture : public CPoolFixture {
protected:
    // Application codes of the action map: the hold actions, then the presses.
    static constexpr uint32_t kCodeHoldZoom = 0x1, kCodeHoldLook = 0x2, kCodeLeftButton = 0x3, kCodeHoldS = 0x4,
                              kCodeHoldB = 0x5, kCodeHoldE = 0x6, kCodeHoldV = 0x7;
    static constexpr uint32_t kCodeT = 0x20000000, kCodeX = 0x20000001, kCodeA = 0x20000002, kCodeF1 = 0x20000005,
                              kCodeEscape = 0x20000006;

    void SetUp() override
    {
        CPoolFixture::SetUp();
        heldInput() = {};
        world().inputSource = &source;
        world().updateClock = &clock;
        setRootScene(&world());
    }
    void TearDown() override
    {
        setRootScene(nullptr);
        heldInput() = {};
        CPoolFixture::TearDown();
    }

    // One engine frame of `ms` milliseconds; the recorder's log and the clock's sleeps are emptied
    // first.
    void frame(uint32_t ms = 16)
    {
        recorder.log.clear();
        clock.sleeps.clear();
        engineFrameMove(ms);
    }

    CActionMapState bindings;
    CScriptedInputSource source{bindings};
    int keyboard = source.addKeyboard(kFrameKeyboardGuid);
    int mouse = source.addMouse(kFrameMouseGuid);
    CFakeFrameClock clock{1000};
};

} // namespace Tk3D::Testing
