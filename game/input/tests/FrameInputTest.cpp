/*
 * Runs readInput one frame at a time against a scripted keyboard and mouse. A test queues presses,
 * releases or movement on the source, calls frame, and checks the CFrameInput it returns and the
 * CHeldInput that lives on between frames. With action map mode off, the same call captures a key
 * instead: it changes the shared bindings and reports to the sink, whose recorded calls show what
 * happened and in which order.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "game/input/FrameInput.h"
#include "game/input/ScriptedInput.h"

namespace Tk3D {
namespace {

// Both GUIDs are parsed before main runs, so a malformed literal would end the program before any
// test starts. They differ only in the last digit of the first group.
const CGuid kKeyboardGuid = parseGuid("{6F1D2B61-D5A0-11CF-BFC7-444553540000}").value();
const CGuid kMouseGuid = parseGuid("{6F1D2B60-D5A0-11CF-BFC7-444553540000}").value();

// Scan codes (the keyboard's item offsets) and the scripted keyboard's object identifiers.
constexpr uint32_t kScanEscape = 0x01;
constexpr uint32_t kScanS = 0x1F;
constexpr uint32_t kScanD = 0x20;
// The shift binds tighter than the or, so the scan code lands above the low byte: S, 0x1F, gives
// 0x1F04.
constexpr uint32_t keyObject(uint32_t scan)
{
    return 0x4 | scan << 8;
}

// Application codes.
constexpr uint32_t kLeftButton = 0x3, kHoldS = 0x4, kHoldB = 0x5, kRightButton = 0x1;
constexpr uint32_t kT = 0x20000000, kX = 0x20000001, kA = 0x20000002, kTab = 0x20000003, kEnter = 0x20000004,
                   kF1 = 0x20000005, kEscape = 0x20000006;

// The world's half of a capture, recorded; like the world, the end of a capture gives the input
// back unless told otherwise.
class CRecordingSink final : public IKeyCaptureSink {
public:
    // The sink keeps a reference, so the source must outlive it.
    explicit CRecordingSink(CScriptedInputSource& source) : m_source(source) {}
    void clearKeyCell(int32_t row) override { calls.push_back("clearKeyCell " + std::to_string(row)); }
    // Runs inside readInput. Giving the input back here is what stops the devices after the
    // current one from being read in that frame.
    void onKeyCaptured() override
    {
        calls.push_back("onKeyCaptured");
        if (givesInputBack)
            m_source.setCaptured(false);
    }
    std::vector<std::string> calls;
    bool givesInputBack = true;

private:
    CScriptedInputSource& m_source;
};

class FrameInputTest : public ::testing::Test {
protected:
    // The context is the state, whether a strike is allowed, whether a network session runs, and
    // the selected row, -1 for none. Values left out by a caller, as in {1}, fall to the defaults
    // of CInputContext, not to those given here.
    CFrameInput frame(const CInputContext& context = {2, false, false, -1})
    {
        return readInput(source, held, context, sink);
    }

    // The order of these members matters, as they are initialised from top to bottom: the source
    // needs the bindings, the devices and the sink need the source.
    CActionMapState bindings;
    CScriptedInputSource source{bindings};
    // The keyboard is added before the mouse because the step and case tables below name the
    // devices by the plain numbers 0 and 1.
    int keyboard = source.addKeyboard(kKeyboardGuid);
    int mouse = source.addMouse(kMouseGuid);
    CHeldInput held;
    CRecordingSink sink{source};
};

TEST_F(FrameInputTest, TheFirstHoldActionPressedStaysHeldUntilItIsReleased)
{
    struct Step {
        const char* what;
        int device;
        uint32_t code;
        bool down;
        uint32_t held;
        uint32_t previous;
    };
    // The steps form one sequence and cannot be reordered. previous is the action held after the
    // frame before: when S is released, held is 0 and previous is still kHoldS, which is how a
    // release can be noticed.
    const Step steps[] = {
        {"S goes down", 0, kHoldS, true, kHoldS, 0},
        {"B while S is held", 0, kHoldB, true, kHoldS, kHoldS},
        {"B released", 0, kHoldB, false, kHoldS, kHoldS},
        {"S released", 0, kHoldS, false, 0, kHoldS},
        {"the left button", 1, kLeftButton, true, kLeftButton, 0},
        {"S while the button is held", 0, kHoldS, true, kLeftButton, kLeftButton},
        {"S released", 0, kHoldS, false, kLeftButton, kLeftButton},
        {"the button released", 1, kLeftButton, false, 0, kLeftButton},
        {"a press action holds nothing", 0, kEscape, true, 0, 0},
    };
    for (const Step& s : steps) {
        s.down ? source.press(s.device, s.code) : source.release(s.device, s.code);
        frame();
        EXPECT_EQ(held.heldAction, s.held) << s.what;
        EXPECT_EQ(held.previousHeldAction, s.previous) << s.what;
    }
}

TEST_F(FrameInputTest, PressActionsByState)
{
    struct Item {
        int device;
        uint32_t code;
        bool down = true;
    };
    // The defaults mean that nothing was asked for, with cameraMode -1 for no change. A row that
    // stops early therefore expects every remaining result to be absent.
    struct Case {
        const char* what;
        CInputContext context;
        std::vector<Item> items;
        int32_t menuRequest = 0;
        int32_t cameraMode = -1;
        bool toShotYaw = false;
        int32_t tabCount = 0;
        bool enter = false;
        bool strike = false;
        bool traces = false;
    };
    // Within a frame the last menu or camera request wins. Devices are read in turn, so the
    // mouse's Escape beats the keyboard's F1 although it was queued first. The yaw request is not
    // taken back: A, then X gives mode 1 with the yaw still set. Tab counts only presses, 3 of its
    // 4 items, and a second T cancels the first.
    const Case cases[] = {
        {"Escape, then F1: help", {1}, {{0, kEscape}, {0, kF1}}, 2},
        {"F1, then Escape: menu", {4}, {{0, kF1}, {0, kEscape}}, 1},
        {"the mouse's Escape after the keyboard's F1", {2}, {{1, kEscape}, {0, kF1}}, 1},
        {"a released Escape asks nothing", {2}, {{0, kEscape, false}}},
        {"X: top view in any state", {6}, {{0, kX}}, 0, 1},
        {"A: the shot's yaw in any state", {1}, {{0, kA}}, 0, 0, true},
        {"X, then A", {4}, {{0, kX}, {0, kA}}, 0, 0, true},
        {"A, then X", {8}, {{0, kA}, {0, kX}}, 0, 1, true},
        {"Tab three times while aiming", {2}, {{0, kTab}, {0, kTab, false}, {0, kTab}, {0, kTab}}, 0, -1, false, 3},
        {"Tab while choosing targets", {3}, {{0, kTab}}},
        {"Enter while aiming", {2}, {{0, kEnter}}, 0, -1, false, 0, true},
        {"Enter while the computer thinks", {6}, {{0, kEnter}}},
        {"the left button strikes when allowed", {2, true}, {{1, kLeftButton}}, 0, -1, false, 0, false, true},
        {"the left button without the strike flag", {2, false}, {{1, kLeftButton}}},
        {"the left button in state 3", {3, true}, {{1, kLeftButton}}},
        {"T toggles the traces", {2}, {{0, kT}}, 0, -1, false, 0, false, false, true},
        {"T twice toggles them back", {2}, {{0, kT}, {0, kT}}},
        {"T during a network session", {2, false, true}, {{0, kT}}},
        {"T in state 3", {3}, {{0, kT}}},
    };
    // All items of a case are queued before the single frame, so the case tests their order within
    // that frame.
    for (const Case& c : cases) {
        for (const Item& item : c.items)
            item.down ? source.press(item.device, item.code) : source.release(item.device, item.code);
        const CFrameInput f = frame(c.context);
        EXPECT_EQ(f.menuRequest, c.menuRequest) << c.what;
        EXPECT_EQ(f.cameraMode, c.cameraMode) << c.what;
        EXPECT_EQ(f.cameraToShotYaw, c.toShotYaw) << c.what;
        EXPECT_EQ(f.tabCount, c.tabCount) << c.what;
        EXPECT_EQ(f.enterPressed, c.enter) << c.what;
        EXPECT_EQ(f.strikePressed, c.strike) << c.what;
        EXPECT_EQ(f.toggleAimTraces, c.traces) << c.what;
        // Held input lives on between frames, so without the reset one case would start with the
        // action held in the case before.
        held = CHeldInput(); // the left button's hold
    }
}

TEST_F(FrameInputTest, MouseMovementIsSummedInvertedAndScaledBySensitivity)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, int32_t>> moves;
        bool invertY;
        float sensitivity;
        float x, y;
    };
    // The factor is 0.25 at sensitivity 0, 1 at 0.5 and 4 at 1. It applies to the frame's sums: 3
    // + 4 and -2 + 1 stay 7 and -1, while an inverted 3 becomes -3 * 4 = -12.
    const Case cases[] = {
        {"the default sensitivity keeps the sums", {{3, -2}, {4, 1}}, false, 0.5f, 7, -1},
        {"inverted at sensitivity 1: +3 becomes -12", {{0, 3}}, true, 1.0f, 0, -12},
        {"sensitivity 1 scales by 4", {{2, 1}}, false, 1.0f, 8, 4},
        {"sensitivity 0 scales by 0.25", {{8, -4}}, false, 0.0f, 2, -1},
        {"no movement", {}, true, 0.75f, 0, 0},
    };
    for (const Case& c : cases) {
        for (auto [dx, dy] : c.moves)
            source.move(mouse, dx, dy);
        const CFrameInput f = frame({1});
        // The deltas go to held and replace the old ones. The last case relies on this: without
        // movement it must give 0, not the 2 and -1 of the case before.
        applyMouseDeltas(f, c.invertY, c.sensitivity, held);
        EXPECT_FLOAT_EQ(held.mouseDeltaX, c.x) << c.what;
        EXPECT_FLOAT_EQ(held.mouseDeltaY, c.y) << c.what;
    }
}

TEST_F(FrameInputTest, EachDeviceDeliversAtMostSixteenItemsAFrame)
{
    // Twenty moves of 1 make the sum count the items: 16 in the first frame, the 4 left over in
    // the second, then none. Items past the limit wait and are not lost.
    for (int i = 0; i < 20; ++i)
        source.move(mouse, 1, 0);
    EXPECT_EQ(frame().sumX, 16);
    EXPECT_EQ(frame().sumX, 4);
    EXPECT_EQ(frame().sumX, 0);
}

TEST_F(FrameInputTest, AFailedReadSkipsOnlyThatDevice)
{
    source.press(keyboard, kEscape);
    source.move(mouse, 5, 0);
    // Only one read fails, so the second frame gets the Escape that the first one missed. The
    // mouse is read in the first frame all the same.
    source.failNextRead(keyboard);
    CFrameInput f = frame();
    EXPECT_EQ(f.menuRequest, 0);
    EXPECT_EQ(f.sumX, 5);
    f = frame();
    EXPECT_EQ(f.menuRequest, 1); // the scripted items wait for the next read
}

TEST_F(FrameInputTest, WithoutTheInputNothingIsReadButTheHeldActionMovesOn)
{
    source.press(keyboard, kHoldS);
    frame();
    source.setCaptured(false);
    source.release(keyboard, kHoldS);
    frame();
    // One read each, from the first frame: without the input the second frame asks neither device.
    // It still copies the held action to the previous one, which was 0 after the first frame.
    EXPECT_EQ(source.reads(keyboard), 1);
    EXPECT_EQ(source.reads(mouse), 1);
    EXPECT_EQ(held.heldAction, kHoldS); // its release was not seen
    EXPECT_EQ(held.previousHeldAction, kHoldS);
}

TEST_F(FrameInputTest, ShiftSwitchesBetweenAimingAndPickingTargets)
{
    struct Case {
        int32_t state;
        bool captured;
        bool shift;
        int32_t next;
    };
    // A result of 0 means no switch. Going from 2 to 3 needs both the input and Shift down. Going
    // back needs only Shift up, so losing the input while picking targets does not block the
    // return.
    const Case cases[] = {
        {2, true, true, 3},   {2, false, true, 0}, {2, true, false, 0}, {3, true, false, 2},
        {3, false, false, 2}, {3, true, true, 0},  {6, true, true, 0},  {4, true, false, 0},
    };
    for (const Case& c : cases) {
        source.setCaptured(c.captured);
        source.setShiftDown(c.shift);
        EXPECT_EQ(shiftSwitch(c.state, source), c.next)
            << "state " << c.state << " captured " << c.captured << " shift " << c.shift;
    }
}

class CaptureTest : public FrameInputTest {
protected:
    void SetUp() override
    {
        // This selects capture: readInput now takes raw item offsets and looks for a key to bind,
        // where it otherwise acts on application codes.
        source.setActionMapMode(false);
        // Action 7 (S) is bound to the keyboard's S, action 0 to the mouse's second button.
        bindings.actions[7].device = kKeyboardGuid;
        // The flags are left at 0, so S starts as a default binding and not as the player's own.
        bindings.actions[7].objectId = keyObject(kScanS);
        bindings.deviceOf[7] = keyboard;
    }
    CFrameInput capture(int32_t selected) { return frame({2, false, false, selected}); }
};

TEST_F(CaptureTest, AKeyBindsTheSelectedActionAndTheDevicesOtherItemsAreLeft)
{
    source.button(keyboard, kScanD, false);
    source.button(keyboard, kScanS, true);
    source.button(keyboard, kScanD, true);
    source.button(mouse, kMouseButton0Offset, true);
    // The released D is passed over, S is captured, and the second D stays unused because a
    // device's items end at the capture.
    capture(6);
    // The cell of the action that lost its key is cleared before the capture is reported as over.
    // The row number is the action's index, here 7.
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"clearKeyCell 7", "onKeyCaptured"}));
    EXPECT_EQ(bindings.actions[6].flags, kActionAppMapped);
    EXPECT_EQ(bindings.actions[6].device, kKeyboardGuid);
    EXPECT_EQ(bindings.actions[6].objectId, keyObject(kScanS));
    EXPECT_EQ(bindings.deviceOf[6], keyboard);
    EXPECT_EQ(bindings.actions[7].flags, kActionAppNoWant);
    EXPECT_EQ(bindings.actions[7].objectId, 0u);
    EXPECT_EQ(bindings.deviceOf[7], -1);
    EXPECT_EQ(source.reads(mouse), 0); // the capture gave the input back
}

TEST_F(CaptureTest, WhileTheInputIsStillHeldTheNextDevicesAreRead)
{
    // With the input still held, the frame goes on to the mouse after the keyboard's capture. D is
    // bound to action 3 first and the mouse button then replaces it. Neither belonged to another
    // action, so no cell is cleared.
    sink.givesInputBack = false;
    source.button(keyboard, kScanD, true);
    source.button(mouse, kMouseButton0Offset + 1, true);
    capture(3);
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"onKeyCaptured", "onKeyCaptured"}));
    EXPECT_EQ(bindings.actions[3].device, kMouseGuid); // the last capture binds
    EXPECT_EQ(bindings.actions[3].objectId, 0x4u | 1u << 8);
    EXPECT_EQ(bindings.deviceOf[3], mouse);
}

TEST_F(CaptureTest, EscapeAndNoSelectedRowBindNothing)
{
    struct Case {
        const char* what;
        int32_t selected;
        uint32_t offset;
    };
    const Case cases[] = {
        {"Escape", 6, kScanEscape},
        {"no selected row", -1, kScanD},
    };
    for (const Case& c : cases) {
        // A copy to compare with, since both cases run on the same bindings.
        const CActionMapState before = bindings;
        sink.calls.clear();
        // The sink gave the input away at the end of the previous case, and without it the next
        // frame would read nothing.
        source.setCaptured(true);
        source.button(keyboard, c.offset, true);
        // S belongs to action 7, so if the capture went on past the first key, this press could
        // take that binding away and the comparison would show it.
        source.button(keyboard, kScanS, true);
        capture(c.selected);
        EXPECT_EQ(sink.calls, std::vector<std::string>{"onKeyCaptured"}) << c.what;
        for (int i = 0; i < kActionCount; ++i) {
            EXPECT_EQ(bindings.actions[std::size_t(i)].flags, before.actions[std::size_t(i)].flags) << c.what;
            EXPECT_EQ(bindings.actions[std::size_t(i)].objectId, before.actions[std::size_t(i)].objectId) << c.what;
        }
        EXPECT_EQ(bindings.deviceOf, before.deviceOf) << c.what;
    }
}

TEST_F(CaptureTest, MouseMovementAndReleasedButtonsDoNotEndTheCapture)
{
    source.move(mouse, 4, -3);
    source.button(mouse, kMouseButton0Offset, false);
    source.button(keyboard, kScanS, false);
    // Three items arrive and none is a button going down, so the sink is not called and the input
    // stays captured for the next frame.
    const CFrameInput f = capture(6);
    EXPECT_TRUE(sink.calls.empty());
    EXPECT_EQ(f.sumX, 0); // nothing of the items acts in capture mode
    EXPECT_TRUE(source.isCaptured());
    EXPECT_EQ(bindings.actions[6].flags, 0u);
}

} // namespace
} // namespace Tk3D
