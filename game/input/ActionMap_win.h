// The DirectInput half of the input action map: the action format of the seventeen actions, the
// keyboards and mice with their two modes (action-map mode for play, capture mode while a control
// is being rebound), the names of the bound controls, and taking and giving back the input. The
// bindings themselves live in the portable state (Actions.h), which the settings file reads and
// writes.
#pragma once

#include <windows.h>

#define DIRECTINPUT_VERSION 0x0800
#include <dinput.h>

#include <span>
#include <string>
#include <vector>

#include "engine/core/ComPtr.h"
#include "game/input/Actions.h"

namespace Tk3D {

// The action format: DirectInput's view of the portable bindings.
class JActionMap {
public:
    JActionMap();
    // Copies the portable bindings (flags, device, object) into the action records.
    void load(const CActionMapState& state);
    // Copies what DirectInput bound for a device back into the portable bindings.
    void store(CActionMapState& state) const;

    DIACTIONFORMATA format{};
    DIACTIONA actions[kActionCount]{};
};

struct InputDevice {
    const DIDATAFORMAT* captureFormat = nullptr;
    DIDEVICEINSTANCEA instance{};
    ComPtr<IDirectInputDevice8A> device;
};

GUID toGuid(const CGuid& guid);
CGuid toCGuid(const GUID& guid);

// The game's fixed identifier of its action map.
extern const GUID kActionMapGuid;

// Creates DirectInput (releasing one made before) and sets the devices up in action-map mode with
// `window` for their cooperative level.
void createInput(HWND window);
// Removes the devices, forgets where actions are bound and enumerates the attached keyboards and
// mice again: in action-map mode each gets the action map built and set; in capture mode each gets
// a buffer of 16 items and its capture data format. A device whose map cannot be built or set is
// skipped. E_POINTER (as a COM error) without DirectInput.
void setUpInputDevices(bool actionMapMode);
BOOL CALLBACK enumInputDevice(const DIDEVICEINSTANCEA* instance, IDirectInputDevice8A* device, DWORD flags,
                              DWORD remaining, void* context);
// Removes the devices and releases DirectInput.
void releaseInput();

void setInputCaptured(bool captured);
bool isInputCaptured();
bool isActionMapMode();

const std::vector<InputDevice>& inputDevices();
const JActionMap& actionMap();

// "<control name> (<device instance name>)" of the control an action is bound to, or "" when the
// action has no device. The control name is getActionKeyName's.
std::string getActionControlName(int index);
// The name of the control an action is bound to, as a player reads it (a mouse's first buttons as
// left, right and middle: controlDisplayName), or "" when the action has no device.
std::string getActionKeyName(int index);
// getActionKeyName of the action with an application code ("" for a code of no action).
std::string getActionKeyNameOfCode(uint32_t code);
// A control's name as the player reads it: controlDisplayName with the object's place among the
// device's buttons (objects of another kind keep their names).
std::string controlNameOf(const InputDevice& device, const DIDEVICEOBJECTINSTANCEA& object);

// Capture mode: applies the rebinding rules to items read from device `deviceIndex`.
CCaptureResult captureDeviceItems(int deviceIndex, int selected, std::span<const CCaptureItem> items);

} // namespace Tk3D
