/*
 * Connects the game's actions to keyboards and mice through DirectInput action mapping. One static
 * state holds DirectInput, the device list, the action format and the cursor to restore, and
 * createInput has to fill it before devices can be set up. Setting up loads the portable bindings
 * into the format, lets the enumeration callback build and set it on each device, then stores the
 * outcome back. Name lookups go from an action through its device index to the device list.
 * Rebinding changes the portable bindings first and then reloads the format from them.
 */
#include "game/input/ActionMap_win.h"

#include <comdef.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

namespace Tk3D {

// {6D1F3C2A-8E47-4B9D-A1C5-27F08B3E9D41}
const GUID kActionMapGuid = {0x6d1f3c2a, 0x8e47, 0x4b9d, {0xa1, 0xc5, 0x27, 0xf0, 0x8b, 0x3e, 0x9d, 0x41}};

GUID toGuid(const CGuid& g)
{
    GUID out{g.data1, g.data2, g.data3, {}};
    std::copy(std::begin(g.data4), std::end(g.data4), out.Data4);
    return out;
}

CGuid toCGuid(const GUID& g)
{
    CGuid out{uint32_t(g.Data1), g.Data2, g.Data3, {}};
    std::copy(std::begin(g.Data4), std::end(g.Data4), out.data4);
    return out;
}

namespace {

// Default semantics, in table order.
const DWORD kDefaultSemantics[kActionCount] = {DIMOUSE_BUTTON1,   DIMOUSE_BUTTON2, DIKEYBOARD_A,    DIKEYBOARD_X,
                                               DIKEYBOARD_V,      DIKEYBOARD_M,    DIMOUSE_BUTTON0, DIKEYBOARD_S,
                                               DIKEYBOARD_B,      DIKEYBOARD_E,    DIKEYBOARD_TAB,  DIKEYBOARD_T,
                                               DIKEYBOARD_RETURN, DIKEYBOARD_F1,   DIMOUSE_XAXIS,   DIMOUSE_YAXIS,
                                               DIKEYBOARD_ESCAPE};

constexpr DWORD kGenre = 0x0C000000;

// The deviceOf indices of the portable state are positions in the devices vector, so records are
// appended during an enumeration and never reordered.
struct InputState {
    ComPtr<IDirectInput8A> directInput;
    std::vector<InputDevice> devices;
    JActionMap map;
    HWND window = nullptr;
    bool actionMapMode = true;
    bool captured = false;
    // Holds a meaningful position only while captured is true.
    POINT savedCursor{};

    // The exit-time clean-up: the devices, then DirectInput.
    ~InputState()
    {
        devices.clear();
        directInput.reset();
    }
};

InputState& input()
{
    static InputState state;
    return state;
}

// The type word of each object of a data format, by index.
std::vector<uint32_t> objectTypesOf(const DIDATAFORMAT* format)
{
    std::vector<uint32_t> types;
    // captureItems checks each item's offset against the size of this list, so the empty list of a
    // null format makes it ignore every item.
    if (!format)
        return types;
    types.reserve(format->dwNumObjs);
    for (DWORD i = 0; i < format->dwNumObjs; ++i)
        types.push_back(format->rgodf[i].dwType);
    return types;
}

// The player's bindings after a device's map was built: an action the player unbound stays without
// control, an action the player bound keeps its control. The platform's builder may hand out the
// defaults even where the format asks it to respect the application's bindings; on a builder that
// respects them this changes nothing.
void keepUserBindings(JActionMap& map, const CActionMapState& state, const GUID& device)
{
    // Runs once per device over the shared map, so each pass may touch only what concerns that
    // device. Actions with neither flag keep the control the builder chose.
    for (int i = 0; i < kActionCount; ++i) {
        const CActionBinding& b = state.actions[std::size_t(i)];
        DIACTIONA& a = map.actions[i];
        if (b.flags & kActionAppNoWant) {
            a.guidInstance = GUID_NULL;
            a.dwObjID = 0;
            a.dwHow = DIAH_UNMAPPED;
        } else if (b.flags & kActionAppMapped) {
            const GUID wanted = toGuid(b.device);
            if (IsEqualGUID(wanted, device)) {
                a.guidInstance = wanted;
                a.dwObjID = b.objectId;
                a.dwHow = DIAH_APPREQUESTED;
            } else if (IsEqualGUID(a.guidInstance, device)) {
                a.guidInstance = wanted; // another device's control: not this device's business
                a.dwObjID = b.objectId;
                a.dwHow = DIAH_UNMAPPED;
            }
        }
        // Puts back the player's flags whatever the builder wrote, so a default binding is not
        // later stored as one the player made.
        a.dwFlags = b.flags;
    }
}

// Wine (8.0) gives a mouse's buttons to the button actions of the format in the order the format
// lists them, whatever object each action names (its keyboard matches keys by object): with the
// table's order the left button would deliver the right button's action. So a mouse is given a
// copy of the format that lists its actions by object instance, with an action of no code for
// each button no action names, which makes the n-th button listed the n-th button of the mouse.
// Where buttons are matched by object, the order and the extra actions change nothing.
constexpr UINT_PTR kNoActionCode = 0xFFFFFFFF;

// The context must be a vector of DWORD; the ids arrive in the device's own enumeration order.
BOOL CALLBACK collectButtonObject(const DIDEVICEOBJECTINSTANCEA* object, void* context)
{
    static_cast<std::vector<DWORD>*>(context)->push_back(object->dwType);
    return DIENUM_CONTINUE;
}

HRESULT setMouseActionMap(IDirectInputDevice8A* device, const JActionMap& map, const GUID& instance)
{
    // Works on a copy because the map is shared by all devices and its indices must keep matching
    // the action table.
    std::vector<DIACTIONA> actions(std::begin(map.actions), std::end(map.actions));
    std::vector<DWORD> buttons;
    device->EnumObjects(collectButtonObject, &buttons, DIDFT_BUTTON);
    for (DWORD button : buttons) {
        // Only the instance number is compared, not the type bits: an id of 0x304 has instance 3.
        const bool named = std::any_of(actions.begin(), actions.end(), [&](const DIACTIONA& a) {
            return IsEqualGUID(a.guidInstance, instance) && DIDFT_GETINSTANCE(a.dwObjID) == DIDFT_GETINSTANCE(button);
        });
        if (named)
            continue;
        DIACTIONA filler{};
        filler.uAppData = kNoActionCode;
        filler.guidInstance = instance;
        filler.dwObjID = button;
        filler.dwHow = DIAH_APPREQUESTED;
        actions.push_back(filler);
    }
    // An instance number has 16 bits, so 0x10000 sorts the actions of other devices behind all of
    // this mouse's.
    const auto order = [&](const DIACTIONA& a) {
        return IsEqualGUID(a.guidInstance, instance) ? DIDFT_GETINSTANCE(a.dwObjID) : 0x10000u;
    };
    // A stable sort keeps actions with the same key, such as all those of other devices, in table
    // order.
    std::stable_sort(actions.begin(), actions.end(),
                     [&](const DIACTIONA& a, const DIACTIONA& b) { return order(a) < order(b); });
    DIACTIONFORMATA format = map.format;
    // Count, data size and array pointer must change together, since the copied format still
    // describes the table. With two fillers there are 19 actions and 76 bytes of data.
    format.dwNumActions = static_cast<DWORD>(actions.size());
    format.dwDataSize = format.dwNumActions * sizeof(DWORD);
    format.rgoAction = actions.data();
    return device->SetActionMap(&format, nullptr, DIDSAM_DEFAULT);
}

} // namespace

// The format points at this object's own action array, so use the object in place: the format of a
// copy would still point at the source's actions.
JActionMap::JActionMap()
{
    for (int i = 0; i < kActionCount; ++i) {
        actions[i].uAppData = kActionCodes[std::size_t(i)];
        actions[i].dwSemantic = kDefaultSemantics[i];
    }
    format.dwSize = sizeof(DIACTIONFORMATA);
    format.dwActionSize = sizeof(DIACTIONA);
    // Each action reports one DWORD, so seventeen actions take 68 bytes.
    format.dwDataSize = kActionCount * sizeof(DWORD);
    format.dwNumActions = kActionCount;
    format.rgoAction = actions;
    format.guidActionMap = kActionMapGuid;
    format.dwGenre = kGenre;
    format.dwBufferSize = 16;
    format.lAxisMin = -100;
    format.lAxisMax = 100;
}

// The dwHow field is not touched, so it keeps what the last build left there.
void JActionMap::load(const CActionMapState& state)
{
    for (int i = 0; i < kActionCount; ++i) {
        const CActionBinding& b = state.actions[std::size_t(i)];
        actions[i].dwFlags = b.flags;
        actions[i].guidInstance = toGuid(b.device);
        actions[i].dwObjID = b.objectId;
    }
}

void JActionMap::store(CActionMapState& state) const
{
    for (int i = 0; i < kActionCount; ++i) {
        CActionBinding& b = state.actions[std::size_t(i)];
        // Other DirectInput flags are dropped. A default binding ends up with neither bit but
        // still has its device and object filled in, so its name can be shown while
        // hasUserBindings stays false.
        b.flags = actions[i].dwFlags & (kActionAppMapped | kActionAppNoWant);
        b.device = toCGuid(actions[i].guidInstance);
        b.objectId = actions[i].dwObjID;
    }
}

void createInput(HWND window)
{
    InputState& s = input();
    // The devices go before the DirectInput object that made them. The window is set before the
    // set-up below because the enumeration callback reads it.
    s.devices.clear();
    s.directInput.reset();
    s.window = window;
    DirectInput8Create(GetModuleHandleA(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8A,
                       reinterpret_cast<void**>(s.directInput.put()), nullptr);
    // The result of the creation is not looked at above; if it left no DirectInput object, this
    // call raises E_POINTER.
    setUpInputDevices(true);
}

void setUpInputDevices(bool actionMapMode)
{
    InputState& s = input();
    s.actionMapMode = actionMapMode;
    s.devices.clear();
    // Old indices would point into the list just cleared. In capture mode they stay at -1 until a
    // control is bound.
    actionMapState().deviceOf.fill(-1);
    if (!s.directInput)
        _com_issue_error(E_POINTER);
    // The enumeration reads the format and runs the callback before it returns. The load therefore
    // has to come first, and the store can follow directly with what all the devices left in the
    // map.
    s.map.load(actionMapState());
    s.directInput->EnumDevicesBySemantics(nullptr, &s.map.format, enumInputDevice, nullptr, DIEDBSFL_ATTACHEDONLY);
    s.map.store(actionMapState());
}

// Every path returns DIENUM_CONTINUE, so one device that fails or is of another type does not end
// the search.
BOOL CALLBACK enumInputDevice(const DIDEVICEINSTANCEA* instance, IDirectInputDevice8A* device, DWORD, DWORD, void*)
{
    InputState& s = input();
    const BYTE type = LOBYTE(instance->dwDevType);
    if (type != DI8DEVTYPE_MOUSE && type != DI8DEVTYPE_KEYBOARD)
        return DIENUM_CONTINUE;
    const bool keyboard = type == DI8DEVTYPE_KEYBOARD;
    // The mouse is taken exclusively and the keyboard is shared; both deliver input only while the
    // window is in the foreground.
    device->SetCooperativeLevel(s.window,
                                keyboard ? DISCL_NONEXCLUSIVE | DISCL_FOREGROUND : DISCL_EXCLUSIVE | DISCL_FOREGROUND);
    if (s.actionMapMode) {
        // The portable flags do not change until the store after the enumeration, so every device
        // of one pass gets the same choice.
        const DWORD flags = actionMapState().hasUserBindings() ? DIDBAM_DEFAULT : DIDBAM_HWDEFAULTS;
        if (FAILED(device->BuildActionMap(&s.map.format, nullptr, flags)))
            return DIENUM_CONTINUE;
        // Has to stand between building and setting, so that the device receives the corrected
        // records.
        keepUserBindings(s.map, actionMapState(), instance->guidInstance);
        const HRESULT set = keyboard ? device->SetActionMap(&s.map.format, nullptr, DIDSAM_DEFAULT)
                                     : setMouseActionMap(device, s.map, instance->guidInstance);
        if (FAILED(set))
            return DIENUM_CONTINUE;
        // The record is appended at the end of this function, so the current size is its future
        // index. A device skipped above has claimed no action.
        const int32_t index = static_cast<int32_t>(s.devices.size());
        for (int i = 0; i < kActionCount; ++i)
            if (IsEqualGUID(s.map.actions[i].guidInstance, instance->guidInstance))
                actionMapState().deviceOf[std::size_t(i)] = index;
    }
    InputDevice record;
    record.captureFormat = keyboard ? &c_dfDIKeyboard : &c_dfDIJoystick2;
    record.instance = *instance;
    record.device = ComPtr<IDirectInputDevice8A>(device); // adds a reference
    // Action-map mode gets its data format and buffer from SetActionMap. Here both are set by
    // hand, before the device is first acquired.
    if (!s.actionMapMode) {
        DIPROPDWORD buffer{};
        buffer.diph.dwSize = sizeof buffer;
        buffer.diph.dwHeaderSize = sizeof buffer.diph;
        buffer.diph.dwHow = DIPH_DEVICE;
        buffer.dwData = 16;
        device->SetProperty(DIPROP_BUFFERSIZE, &buffer.diph);
        device->SetDataFormat(record.captureFormat);
    }
    s.devices.push_back(std::move(record));
    return DIENUM_CONTINUE;
}

void releaseInput()
{
    InputState& s = input();
    s.devices.clear();
    s.directInput.reset();
}

void setInputCaptured(bool captured)
{
    InputState& s = input();
    // A second capture in a row would overwrite the saved cursor position, and a second release
    // would move the cursor again.
    if (captured == s.captured)
        return;
    if (captured) {
        GetCursorPos(&s.savedCursor);
        s.captured = true;
        return;
    }
    // The exclusive hold on the mouse ends before the cursor is put back. Taking the input
    // acquires nothing here; it only records the position and the flag.
    for (InputDevice& d : s.devices)
        d.device->Unacquire();
    SetCursorPos(s.savedCursor.x, s.savedCursor.y);
    s.captured = false;
}

bool isInputCaptured()
{
    return input().captured;
}

bool isActionMapMode()
{
    return input().actionMapMode;
}

const std::vector<InputDevice>& inputDevices()
{
    return input().devices;
}

const JActionMap& actionMap()
{
    return input().map;
}

namespace {

// An index outside the action table throws std::out_of_range. The result is null for an action
// without a device, and also after releaseInput, which empties the list but leaves the indices
// standing. The pointer holds until the devices are next set up or released.
const InputDevice* actionDevice(int index)
{
    const InputState& s = input();
    const int32_t deviceIndex = actionMapState().deviceOf.at(std::size_t(index));
    if (deviceIndex < 0 || std::size_t(deviceIndex) >= s.devices.size())
        return nullptr;
    return &s.devices[std::size_t(deviceIndex)];
}

std::string keyNameOn(const InputDevice& d, int index)
{
    DIDEVICEOBJECTINSTANCEA object{};
    object.dwSize = sizeof object;
    // The index is not checked here: callers pass it through actionDevice first.
    const DWORD id = actionMapState().actions[std::size_t(index)].objectId;
    if (FAILED(d.device->GetObjectInfo(&object, id, DIPH_BYID)))
        return "";
    return controlNameOf(d, object);
}

} // namespace

std::string controlNameOf(const InputDevice& device, const DIDEVICEOBJECTINSTANCEA& object)
{
    const bool mouseButton = LOBYTE(device.instance.dwDevType) == DI8DEVTYPE_MOUSE && (object.dwType & DIDFT_BUTTON);
    if (!mouseButton)
        return object.tszName;
    // The mouse numbers its objects across kinds: the button's place is its place in the list of
    // buttons.
    struct CFind {
        DWORD type;
        uint32_t seen = 0;
        std::optional<uint32_t> number;
    } find{object.dwType, 0, std::nullopt};
    // Counts the buttons listed before the wanted one. If the ids come as 0x304, 0x404 and 0x504,
    // then 0x404 is found after one other and gets number 1. The callback captures nothing, so its
    // state travels through the context pointer.
    device.device->EnumObjects(
        [](const DIDEVICEOBJECTINSTANCEA* listed, void* context) -> BOOL {
            auto& f = *static_cast<CFind*>(context);
            if (listed->dwType == f.type) {
                f.number = f.seen;
                return DIENUM_STOP;
            }
            ++f.seen;
            return DIENUM_CONTINUE;
        },
        &find, DIDFT_BUTTON);
    // A button missing from the list keeps the name DirectInput gives it.
    return find.number ? controlDisplayName(object.tszName, true, *find.number) : std::string(object.tszName);
}

std::string getActionControlName(int index)
{
    const InputDevice* d = actionDevice(index);
    if (!d)
        return "";
    return keyNameOn(*d, index) + " (" + d->instance.tszInstanceName + ")";
}

std::string getActionKeyName(int index)
{
    const InputDevice* d = actionDevice(index);
    return d ? keyNameOn(*d, index) : "";
}

std::string getActionKeyNameOfCode(uint32_t code)
{
    const int index = actionIndexOfCode(code);
    return index < 0 ? std::string() : getActionKeyName(index);
}

CCaptureResult captureDeviceItems(int deviceIndex, int selected, std::span<const CCaptureItem> items)
{
    InputState& s = input();
    // An index outside the device list throws std::out_of_range.
    const InputDevice& d = s.devices.at(std::size_t(deviceIndex));
    const std::vector<uint32_t> types = objectTypesOf(d.captureFormat);
    CCaptureDevice device;
    device.keyboard = LOBYTE(d.instance.dwDevType) == DI8DEVTYPE_KEYBOARD;
    device.instance = toCGuid(d.instance.guidInstance);
    device.listIndex = deviceIndex;
    device.formatObjectTypes = types;
    IDirectInputDevice8A* raw = d.device.get();
    // Buffered items carry offsets into the data format, while bindings hold object ids, so each
    // offset is looked up on the device. The pointer is borrowed from the device record and serves
    // only during this call.
    device.objectIdAt = [raw](uint32_t offset) -> std::optional<uint32_t> {
        DIDEVICEOBJECTINSTANCEA object{};
        object.dwSize = sizeof object;
        if (FAILED(raw->GetObjectInfo(&object, offset, DIPH_BYOFFSET)))
            return std::nullopt;
        return object.dwType;
    };
    const CCaptureResult result = captureItems(actionMapState(), selected, device, items);
    // Keeps the DirectInput records equal to the bindings just changed, including an action that
    // lost its control. The devices themselves get the new map only when they are set up again in
    // action-map mode.
    s.map.load(actionMapState());
    return result;
}

} // namespace Tk3D
