#include <gtest/gtest.h>

#include <windows.h>

#include <comdef.h>

#include <string>

#include "engine/text/StructuredDataText.h"
#include "game/input/ActionMap_win.h"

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
        actionMapState() = CActionMapState();
    }
    void TearDown() override
    {
        releaseInput();
        actionMapState() = CActionMapState();
        DestroyWindow(window);
    }

    int deviceOfType(BYTE type) const
    {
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
        const bool onMouse = i == 0 || i == 1 || i == 6 || i == 14 || i == 15;
        EXPECT_EQ(actionMapState().deviceOf[std::size_t(i)], onMouse ? mouse : keyboard) << "action " << i;
        const std::string device = inputDevices()[std::size_t(onMouse ? mouse : keyboard)].instance.tszInstanceName;
        const std::string name = getActionControlName(i);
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
    createInput(window);
    const int keyboard = deviceOfType(DI8DEVTYPE_KEYBOARD);
    ASSERT_GE(keyboard, 0);
    const CGuid keyboardGuid = toCGuid(inputDevices()[std::size_t(keyboard)].instance.guidInstance);
    const uint32_t d = keyId(DIK_D);
    releaseInput();
    actionMapState() = CActionMapState();

    const std::string controls = "0x4 \"" + formatGuid(keyboardGuid) + "\" " + std::to_string(d) +
                                 "\n0x5 \"{00000000-0000-0000-0000-000000000000}\" 0x0\n";
    CStructuredDataText r;
    r.open(controls.data(), controls.size());
    readControls(r, actionMapState());
    createInput(window);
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
    object.dwSize = sizeof object;
    ASSERT_EQ(inputDevices()[std::size_t(keyboard)].device->GetObjectInfo(&object, DIK_S, DIPH_BYOFFSET), DI_OK);
    EXPECT_EQ(object.dwType, s);
    // In capture mode nothing is bound yet; S belongs to action 7 from the settings.
    actionMapState().actions[7].device = toCGuid(inputDevices()[std::size_t(keyboard)].instance.guidInstance);
    actionMapState().actions[7].objectId = s;

    const CCaptureItem items[] = {{DIK_S, 0x80}};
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
    std::snprintf(expected, sizeof expected,
                  "0x3 \"%s\" 0x%x\r\n0x4 \"{00000000-0000-0000-0000-000000000000}\" 0x0\r\n", keyboardGuid.c_str(),
                  unsigned(s));
    EXPECT_EQ(written, expected);

    // Back in action-map mode the stored bindings hold: action 6 is S on the keyboard.
    setUpInputDevices(true);
    EXPECT_EQ(actionMapState().deviceOf[6], deviceOfType(DI8DEVTYPE_KEYBOARD));
    EXPECT_EQ(actionMapState().actions[6].objectId, s);
    EXPECT_EQ(actionMapState().deviceOf[7], -1);
}

TEST_F(ActionMapTest, WithoutDirectInputSetUpIsACOMError)
{
    releaseInput();
    EXPECT_THROW(setUpInputDevices(true), _com_error);
}

} // namespace
} // namespace Tk3D
