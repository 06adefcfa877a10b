// Where the frame update gets the player's input from: per device, the buffered items of the
// action map (application code, down flag, axis delta), at most 16 per device and frame. One source
// reads the DirectInput keyboards and mice (DirectInputSource_win.h); a scripted source feeds the
// same items from a script (ScriptedInput.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "game/input/Actions.h"

namespace Tk3D {

// One buffered item of a device.
struct CInputItem {
    uint32_t offset = 0; // the object's offset in the device's capture data format
    uint32_t data = 0;   // a button: 0x80 set while down; an axis: the signed movement
    uint32_t code = 0;   // the application code of the item's action (action-map mode)

    bool down() const { return (data & 0x80) != 0; }
    int32_t delta() const { return static_cast<int32_t>(data); }
};

// The most items a device delivers in one frame (the size of its buffer).
constexpr std::size_t kInputItemsPerRead = 16;

class IInputSource {
public:
    virtual ~IInputSource() = default;

    // Whether the game holds the input; the devices are read only then.
    virtual bool isCaptured() const = 0;
    // Action-map mode (play) or capture mode (a control is being rebound).
    virtual bool isActionMapMode() const = 0;
    // Whether a Shift key is down now (not a buffered item: the aiming state switches to target
    // picking while it is held).
    virtual bool isShiftDown() const = 0;
    virtual int deviceCount() const = 0;
    // Acquires and polls device `device`, then reads its buffered items, at most
    // kInputItemsPerRead, into `items` (emptied first). False when the read failed: the frame then
    // skips the device.
    virtual bool read(int device, std::vector<CInputItem>& items) = 0;
    // Capture mode: applies the rebinding rules (captureItems, Actions.h) to the items `device`
    // delivered, for the action `selected` (-1: none).
    virtual CCaptureResult capture(int device, int selected, std::span<const CCaptureItem> items) = 0;
};

} // namespace Tk3D
