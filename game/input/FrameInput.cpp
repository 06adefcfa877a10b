/*
 * Turns the items that the devices deliver in a frame into one record of what the player asked
 * for, and updates the hold action and mouse deltas that outlast the frame. readInput walks the
 * devices and passes their items either to applyActionItem or to a capture that rebinds a control.
 * Items are applied in the order delivered, because a later press can replace an earlier request
 * and a hold depends on what is already down.
 */
#include "game/input/FrameInput.h"

#include <cmath>

namespace Tk3D {

namespace {

constexpr uint32_t kHoldCodeLimit = 0x10000;
constexpr uint32_t kAxisX = 0x40000000;
constexpr uint32_t kAxisY = 0x40000001;
constexpr uint32_t kPressTraces = 0x20000000;  // T
constexpr uint32_t kPressTopView = 0x20000001; // X
constexpr uint32_t kPressShotYaw = 0x20000002; // A
constexpr uint32_t kPressTab = 0x20000003;
constexpr uint32_t kPressEnter = 0x20000004;
constexpr uint32_t kPressHelp = 0x20000005; // F1
constexpr uint32_t kPressMenu = 0x20000006; // Escape
constexpr uint32_t kLeftButton = 0x3;       // a hold action that also strikes
constexpr int32_t kAimingState = 2;

// Capture mode: the device's items rebind the selected action; the sink hears of a capture that ended.
void captureFromDevice(IInputSource& source, int device, const std::vector<CInputItem>& items,
                       const CInputContext& context, IKeyCaptureSink& sink)
{
    std::vector<CCaptureItem> buttons;
    buttons.reserve(items.size());
    for (const CInputItem& item : items)
        buttons.push_back({item.offset, item.data});
    const CCaptureResult result = source.capture(device, context.selectedRow, buttons);
    // The row that lost its control is emptied before the sink hears of the end, since
    // onKeyCaptured may release the input.
    if (result.unbound >= 0)
        sink.clearKeyCell(result.unbound);
    if (result.ended)
        sink.onKeyCaptured();
}

} // namespace

CHeldInput& heldInput()
{
    static CHeldInput input;
    return input;
}

void applyActionItem(const CInputItem& item, CHeldInput& held, const CInputContext& context, CFrameInput& frame)
{
    const uint32_t code = item.code;
    const bool down = item.down();
    // With 0x4 held, a press of 0x5 is ignored and its release does not match, so 0x4 stays until
    // its own release.
    if (code < kHoldCodeLimit) {
        if (down && held.heldAction == 0)
            held.heldAction = code;
        else if (!down && held.heldAction == code)
            held.heldAction = 0;
    }
    // The axes come before the test of `down`: a movement of 7 has bit 0x80 clear and would be
    // dropped by it.
    if (code == kAxisX)
        frame.sumX += item.delta();
    else if (code == kAxisY)
        frame.sumY += item.delta();
    if (!down)
        return;
    switch (code) {
    case kPressTopView:
        frame.cameraMode = 1;
        break;
    case kPressShotYaw:
        frame.cameraMode = 0;
        frame.cameraToShotYaw = true;
        break;
    case kPressHelp:
        frame.menuRequest = 2;
        break;
    case kPressMenu:
        frame.menuRequest = 1;
        break;
    default:
        break;
    }
    if (context.frameState != kAimingState)
        return;
    switch (code) {
    case kPressTab:
        ++frame.tabCount;
        break;
    case kLeftButton:
        if (context.strikeAllowed)
            frame.strikePressed = true;
        break;
    case kPressTraces:
        // Flipped rather than set, so two presses in one frame cancel out.
        if (!context.sessionOpen)
            frame.toggleAimTraces = !frame.toggleAimTraces;
        break;
    case kPressEnter:
        frame.enterPressed = true;
        break;
    default:
        break;
    }
}

CFrameInput readInput(IInputSource& source, CHeldInput& held, const CInputContext& context, IKeyCaptureSink& sink)
{
    CFrameInput frame;
    held.previousHeldAction = held.heldAction;
    std::vector<CInputItem> items;
    items.reserve(kInputItemsPerRead);
    // Asking again before each device lets a sink that releases the input in onKeyCaptured stop
    // the walk.
    for (int device = 0; device < source.deviceCount() && source.isCaptured(); ++device) {
        if (!source.read(device, items))
            continue;
        if (!source.isActionMapMode()) {
            captureFromDevice(source, device, items, context, sink);
            continue;
        }
        for (const CInputItem& item : items)
            applyActionItem(item, held, context, frame);
    }
    return frame;
}

int32_t shiftSwitch(int32_t frameState, const IInputSource& source)
{
    constexpr int32_t kPickingState = 3;
    if (frameState == kAimingState && source.isCaptured() && source.isShiftDown())
        return kPickingState;
    if (frameState == kPickingState && !source.isShiftDown())
        return kAimingState;
    return 0;
}

void applyMouseDeltas(const CFrameInput& frame, bool invertY, float sensitivity, CHeldInput& held)
{
    // Sensitivity 0.5 gives 2^0 = 1, which leaves the movement unscaled. The deltas are
    // overwritten, not added to, so a frame without movement zeroes them.
    const float scale = std::pow(2.0f, (sensitivity - 0.5f) * 4.0f);
    const float y = invertY ? -float(frame.sumY) : float(frame.sumY);
    held.mouseDeltaX = float(frame.sumX) * scale;
    held.mouseDeltaY = y * scale;
}

} // namespace Tk3D
