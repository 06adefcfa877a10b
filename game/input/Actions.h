// The game's seventeen input actions and what the player bound them to: the portable half of the
// input action map (the DirectInput half is ActionMap_win.h). It holds the bindings, reads and
// writes the Controls lines of the settings file, names the actions, and applies the rebinding
// rules to the items a device delivered while a control is being captured.
//
// Application codes: below 0x10000 hold actions (active while the control is down), 0x20000000 to
// 0x20000006 press actions (acted on when the control goes down), 0x40000000 and 0x40000001 the
// relative mouse axes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "game/input/Guid.h"

namespace Tk3D {

class CStructuredDataText;

constexpr int kActionCount = 17;

// Flags of a binding (the values of the action map's flags).
constexpr uint32_t kActionAppMapped = 0x2; // the player bound it
constexpr uint32_t kActionAppNoWant = 0x4; // the player unbound it

// Object type bits of a button (push and toggle).
constexpr uint32_t kObjectTypeButtons = 0x4 | 0x8;
// The keyboard's scan code of Escape, which is its item's offset too.
constexpr uint32_t kKeyEscapeOffset = 0x01;

struct CActionBinding {
    uint32_t code = 0;     // the application code; fixed
    uint32_t flags = 0;    // kActionAppMapped, kActionAppNoWant or 0
    CGuid device;          // the instance of the device it is bound to
    uint32_t objectId = 0; // the object's identifier on that device
};

struct CActionMapState {
    CActionMapState();
    std::array<CActionBinding, kActionCount> actions;
    // The device list index each action is bound to, or -1.
    std::array<int32_t, kActionCount> deviceOf;

    // Whether some action carries the player's own binding or unbinding.
    bool hasUserBindings() const;
};

// The application codes in table order.
extern const std::array<uint32_t, kActionCount> kActionCodes;

// The process's one action map state.
CActionMapState& actionMapState();

// The localised name of an action: the text of "ctl_" and its code in lower-case hexadecimal.
std::string getActionName(int index);
// The table index of an application code, or -1.
int actionIndexOfCode(uint32_t code);

// The name a player reads for a device's control: a mouse's first three buttons (0, 1 and 2 in the
// order the mouse lists its buttons) by the localised texts "mouse_button_0" (left),
// "mouse_button_1" (right) and "mouse_button_2" (middle); any other control, or a button whose
// text is missing, by its own name.
std::string controlDisplayName(const std::string& objectName, bool mouseButton, uint32_t buttonNumber);

// The Controls section's lines: "code "{GUID}" objectId" for each action; a code that matches no
// action is ignored; the null GUID with object 0 unbinds. A token that is not a GUID fails with
// the reader's "GUID expected".
CGuid readGuid(CStructuredDataText& reader);
void readControls(CStructuredDataText& reader, CActionMapState& state);
// One line per action the player bound or unbound, each after `indent`, ended by CR LF.
void writeControls(std::string& out, const CActionMapState& state, const std::string& indent);

// ---- Capture: rebinding one action to the next button pressed ---------------------------------

struct CCaptureItem {
    uint32_t offset = 0; // the item's offset in the capture data format
    uint32_t data = 0;   // 0x80 set when the button went down
};

struct CCaptureDevice {
    bool keyboard = false;
    CGuid instance;
    int32_t listIndex = -1;
    // The type of each object of the capture data format, by index.
    std::span<const uint32_t> formatObjectTypes;
    // The device's own type word (its object identifier) of the object at an offset, if any.
    std::function<std::optional<uint32_t>(uint32_t offset)> objectIdAt;
};

struct CCaptureResult {
    bool ended = false; // the capture is over (a binding was made, or Escape, or nothing selected)
    int bound = -1;     // the action that got the control
    int unbound = -1;   // the action that lost it
};

// Applies the rebinding rules to the items one device delivered, in order, for the action
// `selected` (-1: none). Only buttons going down count: an item is a button when the data
// format's object at the item's offset is a push or toggle button (an offset outside the format's
// objects is none). The first counted item ends the capture: Escape on the keyboard and an item
// without a selected action bind nothing; otherwise the selected action takes the control and the
// first other action bound to the same object of the same device loses its binding.
CCaptureResult captureItems(CActionMapState& state, int selected, const CCaptureDevice& device,
                            std::span<const CCaptureItem> items);

} // namespace Tk3D
