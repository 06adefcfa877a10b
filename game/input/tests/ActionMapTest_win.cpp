/*
 * Runs the action map against DirectInput itself, first by its tables and set-up calls, then with
 * real key and mouse events. ActionMapTest gives each test a window and a fresh action map state,
 * and the tests create the input when they need it. RealInputTest also shows and focuses the
 * window, acquires the devices and acts as the capture sink. Its tests send events, then read
 * frames until the expected effect appears, because the events arrive some time after they are
 * sent.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <comdef.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/text/StructuredDataText.h"
#include "game/input/ActionMap_win.h"
#include "game/input/DirectInputSource_win.h"
#include "game/input/FrameInput.h"
#include "game/input/tests/XEvents_win.h"
#include "game/update/FrameClock_win.h"
#include "tests/support/Eventually.h"

namespace Tk3D {
namespace {

// DirectInput on the platform's real keyboard and mouse, with a top-level window of its own.
class ActionMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = CreateWindowExA(0, "STATIC", "input test", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        // The state is shared by the whole process, so bindings left by an earlier test would
        // otherwise leak into this one.
        actionMapState() = CActionMapState();
    }
    void TearDown() override
    {
        // The input was created for this window, so it is released while the window still exists.
        releaseInput();
        actionMapState() = CActionMapState();
        DestroyWindow(window);
    }

    int deviceOfType(BYTE type) const
    {
        // The low byte of dwDevType is the main device type; the subtype lies above it and must be
        // masked off. The first match wins, and -1 means there is no such device.
        const auto& devices = inputDevices();
        for (std::size_t i = 0; i < devices.size(); ++i)
            if (LOBYTE(devices[i].instance.dwDevType) == type)
                return int(i);
        return -1;
    }
    // The object identifier of the keyboard's key at a scan code (the capture test checks it
    // against the real keyboard's).
    static uint32_t keyId(DWORD scanCode) { return DIDFT_PSHBUTTON | DIDFT_MAKEINSTANCE(scanCode); }

    HWND window = nullptr;
};

TEST_F(ActionMapTest, TheActionFormatHasTheDocumentedLayout)
{
    const JActionMap& map = actionMap();
    EXPECT_EQ(map.format.dwSize, sizeof(DIACTIONFORMATA));
    EXPECT_EQ(map.format.dwActionSize, sizeof(DIACTIONA));
    // One 4-byte value for each of the 17 actions: 17 * 4 = 68.
    EXPECT_EQ(map.format.dwDataSize, 68u);
    EXPECT_EQ(map.format.dwNumActions, 17u);
    EXPECT_EQ(map.format.dwGenre, 0x0C000000u);
    EXPECT_EQ(map.format.dwBufferSize, 16u);
    EXPECT_EQ(map.format.lAxisMin, -100);
    EXPECT_EQ(map.format.lAxisMax, 100);
    EXPECT_EQ(map.actions[14].uAppData, 0x40000000u);
    EXPECT_EQ(map.actions[14].dwSemantic, DWORD(DIMOUSE_XAXIS));
    EXPECT_EQ(map.actions[7].dwSemantic, DWORD(DIKEYBOARD_S));
}

TEST_F(ActionMapTest, KeyboardAndMouseGetEveryActionsDefaultControl)
{
    createInput(window);
    EXPECT_TRUE(isActionMapMode());
    const int keyboard = deviceOfType(DI8DEVTYPE_KEYBOARD);
    const int mouse = deviceOfType(DI8DEVTYPE_MOUSE);
    ASSERT_GE(keyboard, 0);
    ASSERT_GE(mouse, 0);
    for (int i = 0; i < kActionCount; ++i) {
        // These indexes are the actions whose default control is on the mouse: buttons for 0, 1
        // and 6, axes for 14 and 15.
        const bool onMouse = i == 0 || i == 1 || i == 6 || i == 14 || i == 15;
        EXPECT_EQ(actionMapState().deviceOf[std::size_t(i)], onMouse ? mouse : keyboard) << "action " << i;
        const std::string device = inputDevices()[std::size_t(onMouse ? mouse : keyboard)].instance.tszInstanceName;
        const std::string name = getActionControlName(i);
        // The 3 stands for the space and two parentheses around the device name, so a longer text
        // proves that the control's own name is not empty.
        EXPECT_GT(name.size(), device.size() + 3) << name;
        EXPECT_EQ(name.substr(name.size() - device.size() - 3), " (" + device + ")") << name;
        EXPECT_EQ(actionMapState().actions[std::size_t(i)].flags, 0u);
    }
    EXPECT_EQ(actionMapState().actions[7].objectId, keyId(DIK_S));
    EXPECT_EQ(actionMapState().actions[16].objectId, keyId(DIK_ESCAPE));
    std::string written;
    writeControls(written, actionMapState(), "  ");
    EXPECT_EQ(written, ""); // defaults are not the player's
}

TEST_F(ActionMapTest, AStoredBindingIsKeptAndAnUnbindingLeavesTheActionWithoutControl)
{
    // This first creation serves to learn the keyboard's GUID, which a Controls line must name.
    // The input is then released and the state wiped, so that the second creation starts from the
    // text alone.
    createInput(window);
    const int keyboard = deviceOfType(DI8DEVTYPE_KEYBOARD);
    ASSERT_GE(keyboard, 0);
    const CGuid keyboardGuid = toCGuid(inputDevices()[std::size_t(keyboard)].instance.guidInstance);
    const uint32_t d = keyId(DIK_D);
    releaseInput();
    actionMapState() = CActionMapState();

    // The identifier of D is written in decimal and the other numbers in hexadecimal, so the
    // reader has to take both.
    const std::string controls = "0x4 \"" + formatGuid(keyboardGuid) + "\" " + std::to_string(d) +
                                 "\n0x5 \"{00000000-0000-0000-0000-000000000000}\" 0x0\n";
    CStructuredDataText r;
    r.open(controls.data(), controls.size());
    readControls(r, actionMapState());
    createInput(window);
    // S is the default of action 7, so finding D here shows that the stored binding won over the
    // default.
    EXPECT_EQ(actionMapState().actions[7].objectId, d); // action 7 (0x4) on D
    EXPECT_EQ(actionMapState().deviceOf[7], keyboard);
    EXPECT_EQ(actionMapState().actions[7].flags, kActionAppMapped);
    EXPECT_EQ(actionMapState().deviceOf[8], -1); // action 8 (0x5) unbound
    EXPECT_EQ(getActionControlName(8), "");
    EXPECT_NE(actionMapState().deviceOf[9], -1); // the others keep their defaults
}

TEST_F(ActionMapTest, RebindingALeftClickActionToS)
{
    createInput(window);
    setUpInputDevices(false);
    EXPECT_FALSE(isActionMapMode());
    setInputCaptured(true);
    EXPECT_TRUE(isInputCaptured());
    const int keyboard = deviceOfType(DI8DEVTYPE_KEYBOARD);
    ASSERT_GE(keyboard, 0);
    const uint32_t s = keyId(DIK_S);
    DIDEVICEOBJECTINSTANCEA object{};
    // DirectInput requires the structure's size to be filled in before the call and rejects it
    // otherwise.
    object.dwSize = sizeof object;
    // Looks the key up by its offset in the data format, which for the keyboard is the scan code.
    // This ties keyId's computed identifier to the one the device reports.
    ASSERT_EQ(inputDevices()[std::size_t(keyboard)].device->GetObjectInfo(&object, DIK_S, DIPH_BYOFFSET), DI_OK);
    EXPECT_EQ(object.dwType, s);
    // In capture mode nothing is bound yet; S belongs to action 7 from the settings.
    actionMapState().actions[7].device = toCGuid(inputDevices()[std::size_t(keyboard)].instance.guidInstance);
    // Device and identifier must both match for action 7 to count as the owner of S and lose it
    // below.
    actionMapState().actions[7].objectId = s;

    const CCaptureItem items[] = {{DIK_S, 0x80}};
    // Action 6 takes S, so the result has to name 7 as the action that lost it.
    const CCaptureResult result = captureDeviceItems(keyboard, 6, items);
    EXPECT_TRUE(result.ended);
    EXPECT_EQ(result.bound, 6);
    EXPECT_EQ(result.unbound, 7);
    setInputCaptured(false);
    EXPECT_FALSE(isInputCaptured());

    std::string written;
    writeControls(written, actionMapState(), "");
    const std::string keyboardGuid = formatGuid(actionMapState().actions[6].device);
    char expected[200];
    // Both actions are written, in table order: 6 with its new key, and 7 with the null GUID,
    // because losing a control counts as an unbinding by the player.
    std::snprintf(expected, sizeof expected,
                  "0x3 \"%s\" 0x%x\r\n0x4 \"{00000000-0000-0000-0000-000000000000}\" 0x0\r\n", keyboardGuid.c_str(),
                  unsigned(s));
    EXPECT_EQ(written, expected);

    // Back in action-map mode the stored bindings hold: action 6 is S on the keyboard.
    setUpInputDevices(true);
    EXPECT_EQ(actionMapState().deviceOf[6], deviceOfType(DI8DEVTYPE_KEYBOARD));
    EXPECT_EQ(actionMapState().actions[6].objectId, s);
    // Action 7 must not fall back to its default S, which would put two actions on one key.
    EXPECT_EQ(actionMapState().deviceOf[7], -1);
}

TEST_F(ActionMapTest, WithoutDirectInputSetUpIsACOMError)
{
    // Nothing was created in this test, so the release also has to cope with having nothing to
    // release.
    releaseInput();
    EXPECT_THROW(setUpInputDevices(true), _com_error);
}

// The real keyboard and mouse of the display: X events sent with the host's xdotool (a Unix
// program, which Wine starts directly) reach the game's window and arrive through DirectInput's
// buffers as items of the action map.
class RealInputTest : public ActionMapTest, public IKeyCaptureSink {
protected:
    void SetUp() override
    {
        // The base makes a hidden window, which cannot receive typed keys. It is therefore shown
        // and focused before the input is created, and the first read comes last because it
        // acquires the devices.
        ActionMapTest::SetUp();
        SetWindowLongPtrA(window, GWL_STYLE, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        // SWP_FRAMECHANGED makes the window take up the style set on the line before.
        SetWindowPos(window, HWND_TOP, 40, 40, 320, 240, SWP_SHOWWINDOW | SWP_FRAMECHANGED);
        focus();
        createInput(window);
        setInputCaptured(true);
        acquire();
    }
    void TearDown() override
    {
        // Gives the input back while the devices and the window still exist; the base then
        // releases both.
        setInputCaptured(false);
        ActionMapTest::TearDown();
    }

    // The sink's calls are logged as text in one list, so a test can check their order as well as
    // their number.
    void clearKeyCell(int32_t row) override { captureCalls.push_back("clearKeyCell " + std::to_string(row)); }
    void onKeyCaptured() override
    {
        captureCalls.push_back("onKeyCaptured");
        // Ends the capture as the game would: readInput asks isCaptured before the next device and
        // stops there.
        setInputCaptured(false);
    }

    void pumpMessages() { Testing::pumpWindowMessages(); }
    void focus() { Testing::focusWindow(window); }
    // Reads one frame, which acquires the devices: events before that are not buffered.
    void acquire()
    {
        CDirectInputSource source;
        readInput(source, held, context, *this);
    }
    // Sends X events with xdotool to the window in front; they follow asynchronously.
    void xdotool(const std::string& arguments)
    {
        // Events go to whichever window is in front, so the focus is renewed before each sending.
        focus();
        std::string error;
        ASSERT_TRUE(Testing::sendXEvents(arguments, error)) << error;
    }
    // Reads frames, as the world does, until `done` holds for what they gathered; false only when
    // it never does (Testing::kHungWaitLimit).
    bool readFramesUntil(const std::function<bool()>& done)
    {
        CDirectInputSource source;
        const uint32_t start = systemFrameClock().milliseconds();
        const auto limitMs = uint32_t(std::chrono::milliseconds(Testing::kHungWaitLimit).count());
        // The unsigned difference stays right when the millisecond counter wraps: from 0xFFFFFFF0
        // to 0x10 it gives 32.
        while (systemFrameClock().milliseconds() - start < limitMs) {
            // GetKeyState follows the messages the thread has taken, so without this the Shift key
            // would never appear to change.
            pumpMessages();
            const CFrameInput f = readInput(source, held, context, *this);
            // Summed over frames, since one movement may arrive split across several reads.
            sumX += f.sumX;
            sumY += f.sumY;
            menuRequests.push_back(f.menuRequest);
            strikes += f.strikePressed ? 1 : 0;
            // Sampled after the frame's items are applied, so it records what was held at the end
            // of a frame, not a press and release within one.
            heldSeen.insert(held.heldAction);
            if (done())
                return true;
            systemFrameClock().sleep(20);
        }
        return false;
    }

    CHeldInput held;
    // Aiming state, strikes allowed, no network session, no selected row: the setting in which
    // applyActionItem takes presses of every kind.
    CInputContext context{2, true, false, -1};
    int32_t sumX = 0;
    int32_t sumY = 0;
    int strikes = 0;
    std::vector<int32_t> menuRequests;
    std::set<uint32_t> heldSeen;
    std::vector<std::string> captureCalls;
};

TEST_F(RealInputTest, KeysAndMouseSentAsXEventsArriveAsActionItems)
{
    ASSERT_GE(deviceOfType(DI8DEVTYPE_KEYBOARD), 0);
    ASSERT_GE(deviceOfType(DI8DEVTYPE_MOUSE), 0);
    // If another window were in front, it would get the events and the waits below would run to
    // their limit.
    ASSERT_EQ(GetForegroundWindow(), window);

    xdotool("keydown s");
    EXPECT_TRUE(readFramesUntil([&] { return held.heldAction == 0x4; })) << "S was not seen";
    // B goes down and up while S is held; Escape after it shows that its items were read.
    xdotool("keydown b keyup b key Escape");
    // The last entry belongs to the frame just read, so this stops on the very frame in which
    // Escape went down.
    EXPECT_TRUE(readFramesUntil([&] { return menuRequests.back() == 1; })) << "Escape was not seen";
    EXPECT_EQ(held.heldAction, 0x4u); // the first hold stays
    xdotool("keyup s");
    EXPECT_TRUE(readFramesUntil([&] { return held.heldAction == 0; })) << "S's release was not seen";
    // previousHeldAction is taken before the devices are read, so in the frame that sees the
    // release it still shows the old action.
    EXPECT_EQ(held.previousHeldAction, 0x4u);

    xdotool("mousemove_relative -- 7 5");
    EXPECT_TRUE(readFramesUntil([&] { return sumX == 7 && sumY == 5; })) << "moved " << sumX << ", " << sumY;
    CFrameInput moved;
    moved.sumX = sumX;
    moved.sumY = sumY;
    // Sensitivity 1.0 scales by 2^(0.5 * 4) = 4: 7 becomes 28, and 5, negated by invertY, becomes
    // -20.
    applyMouseDeltas(moved, true, 1.0f, held);
    EXPECT_FLOAT_EQ(held.mouseDeltaX, 28.0f);
    EXPECT_FLOAT_EQ(held.mouseDeltaY, -20.0f);

    xdotool("click 1");
    // Press and release may fall in one frame or in two, so the wait asks for the strike and for
    // the hold to be over.
    EXPECT_TRUE(readFramesUntil([&] { return strikes == 1 && held.heldAction == 0; })) << "the click was not seen";

    // Shift is the thread's key state, seen once its messages are read.
    const CDirectInputSource source;
    EXPECT_FALSE(source.isShiftDown());
    xdotool("keydown shift");
    EXPECT_TRUE(readFramesUntil([&] { return source.isShiftDown(); })) << "Shift was not seen";
    EXPECT_EQ(shiftSwitch(2, source), 3);
    xdotool("keyup shift");
    EXPECT_TRUE(readFramesUntil([&] { return !source.isShiftDown(); })) << "Shift's release was not seen";
    // Picking returns to aiming as soon as Shift is up.
    EXPECT_EQ(shiftSwitch(3, source), 2);
}

TEST_F(RealInputTest, EachMouseButtonDeliversItsOwnAction)
{
    struct Case {
        const char* button; // X's button number
        uint32_t action;
    };
    // X numbers the buttons 1 left, 2 middle and 3 right, so the cases run right, middle, left for
    // actions 0x1, 0x2 and 0x3.
    for (const Case& c : {Case{"3", 0x1}, Case{"2", 0x2}, Case{"1", 0x3}}) {
        xdotool(std::string("mousedown ") + c.button);
        EXPECT_TRUE(readFramesUntil([&] { return held.heldAction == c.action; }))
            << "button " << c.button << " gave " << held.heldAction;
        xdotool(std::string("mouseup ") + c.button);
        // The release must be seen before the next button goes down, since a hold still in force
        // would shut out the next action.
        EXPECT_TRUE(readFramesUntil([&] { return held.heldAction == 0; })) << "button " << c.button;
    }
    // The 0 comes from the frames after each release; any further value would mean that a button
    // delivered a foreign action.
    EXPECT_EQ(heldSeen, (std::set<uint32_t>{0, 0x1, 0x2, 0x3}));
}

TEST_F(RealInputTest, AnUnboundMouseButtonDeliversNoAction)
{
    // The right button's action unbound, as by a Controls line with the null device.
    actionMapState().actions[0].flags = kActionAppNoWant;
    // SetUp already mapped the devices with the defaults, so they are set up again for the changed
    // flag to take effect.
    setUpInputDevices(true);
    acquire();
    EXPECT_EQ(actionMapState().deviceOf[0], -1);
    // The middle button goes down after the right click and serves as a marker: once it is seen,
    // the click's turn has passed.
    xdotool("click 3 mousedown 2");
    EXPECT_TRUE(readFramesUntil([&] { return held.heldAction == 0x2; })) << "the middle button was not seen";
    xdotool("mouseup 2");
    EXPECT_TRUE(readFramesUntil([&] { return held.heldAction == 0; }));
    EXPECT_EQ(heldSeen, (std::set<uint32_t>{0, 0x2}));
}

TEST_F(RealInputTest, AKeyPressedInCaptureModeRebindsTheSelectedAction)
{
    // SetUp left the devices in action-map mode; this switches them to capture, where items are
    // judged by their offset.
    setUpInputDevices(false);
    const int keyboard = deviceOfType(DI8DEVTYPE_KEYBOARD);
    ASSERT_GE(keyboard, 0);
    acquire();
    context.selectedRow = 7;
    xdotool("key d");
    EXPECT_TRUE(readFramesUntil([&] { return !captureCalls.empty(); })) << "D was not seen";
    // D was no other action's control, so nothing is unbound and clearKeyCell is not called. The
    // key's release adds no second call, as the capture ended with the press.
    EXPECT_EQ(captureCalls, std::vector<std::string>{"onKeyCaptured"});
    EXPECT_EQ(actionMapState().actions[7].objectId, keyId(DIK_D));
    EXPECT_EQ(actionMapState().actions[7].flags, kActionAppMapped);
    EXPECT_EQ(actionMapState().deviceOf[7], keyboard);
}

} // namespace
} // namespace Tk3D
