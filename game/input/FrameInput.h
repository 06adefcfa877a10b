// One frame's reading of the input devices: the held action, the summed mouse movement and the
// press actions in play (action-map mode), or the rebinding of one action (capture mode), and the
// mouse deltas that the camera, the cue and the target picking use.
//
// Action codes in play: below 0x10000 hold actions (only one at a time: the first pressed, until
// it is released); 0x40000000 and 0x40000001 the mouse's X and Y movement; presses in every state
// 0x20000001 (X, top view), 0x20000002 (A, camera back to the shot's yaw), 0x20000005 (F1, help)
// and 0x20000006 (Escape, menu); presses in the aiming state 0x20000003 (Tab), 0x3 (left button,
// strike), 0x20000000 (T, aim traces) and 0x20000004 (Enter).
#pragma once

#include <cstdint>
#include <vector>

#include "game/input/InputSource.h"

namespace Tk3D {

// What the update keeps of the input between frames (process-wide: the camera, cue and marker
// rules read it).
struct CHeldInput {
    uint32_t heldAction = 0;         // the hold action whose control is down, 0 for none
    uint32_t previousHeldAction = 0; // heldAction when this frame's reading began
    float mouseDeltaX = 0;           // this frame's mouse movement, inverted and scaled
    float mouseDeltaY = 0;
};
CHeldInput& heldInput();

// What the reading needs of the world.
struct CInputContext {
    int32_t frameState = 0;     // the frame's world state; state 2 is aiming
    bool strikeAllowed = false; // the left button strikes
    bool sessionOpen = false;   // a network session is open: T does not toggle the aim traces
    int32_t selectedRow = -1;   // the key table's selected row (capture mode); negative: none
};

// What one frame's items asked for.
struct CFrameInput {
    int32_t sumX = 0; // summed mouse movement, DirectInput's sign (positive Y toward the user)
    int32_t sumY = 0;
    int32_t menuRequest = 0;      // 0 none, 1 the in-game menu (Escape), 2 the help (F1); the later wins
    int32_t cameraMode = -1;      // the camera mode the last X (1) or A (0) chose; -1: unchanged
    bool cameraToShotYaw = false; // an A turned the camera to the shot's yaw
    int32_t tabCount = 0;
    bool enterPressed = false;
    bool strikePressed = false;
    bool toggleAimTraces = false; // the T presses of the frame toggle the aim traces once
};

// The world's half of a capture: the row of the action that lost its control is emptied, and the
// capture has ended (a control was bound, or nothing was).
class IKeyCaptureSink {
public:
    virtual ~IKeyCaptureSink() = default;
    virtual void clearKeyCell(int32_t row) = 0;
    virtual void onKeyCaptured() = 0;
};

// The input step of the frame: previousHeldAction := heldAction, then each device in list order,
// while the source is captured (asked again before each device), is read; a failed read skips the
// device. In action-map mode every item is applied (applyActionItem); in capture mode the items
// rebind the selected action: the first button going down ends the capture (sink.clearKeyCell for
// an action that lost its control, then sink.onKeyCaptured) and the device's other items are left.
CFrameInput readInput(IInputSource& source, CHeldInput& held, const CInputContext& context, IKeyCaptureSink& sink);

// The Shift switch between aiming (2) and picking targets (3): the state to change to, or 0 for
// none. Aiming switches while the input is captured and Shift is down; picking switches back as
// soon as Shift is up.
int32_t shiftSwitch(int32_t frameState, const IInputSource& source);

// One item in action-map mode.
void applyActionItem(const CInputItem& item, CHeldInput& held, const CInputContext& context, CFrameInput& frame);

// The mouse step: the sums, Y negated when invertY is set, both scaled by
// pow(2, (sensitivity - 0.5) * 4), so sensitivity 0..1 scales by 0.25..4.
void applyMouseDeltas(const CFrameInput& frame, bool invertY, float sensitivity, CHeldInput& held);

} // namespace Tk3D
