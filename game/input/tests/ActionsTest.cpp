/*
 * Checks that controls text, key captures and action names work on one table, CActionMapState.
 * Text lines enter it through readControls and leave it through writeControls, while captureItems
 * turns raw device items into bindings. Two parallel arrays must agree: actions holds the binding
 * and its flags, deviceOf the index of the device, with -1 for none. Binding state is built anew
 * inside the tests, but the text table is global, so the tests that change it restore or empty it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/text/StructuredDataText.h"
#include "engine/text/TextTable.h"
#include "engine/text/tests/ReadText.h"
#include "game/input/Actions.h"

namespace Tk3D {
namespace {

const char* const kKeyboard = "{6F1D2B61-D5A0-11CF-BFC7-444553540000}";

// A mistyped literal throws here, because value() on an empty optional throws, so it cannot pass
// for a null GUID.
CGuid guidOf(const char* text)
{
    return parseGuid(text).value();
}

void readControlsText(const std::string& text, CActionMapState& state)
{
    CStructuredDataText r;
    r.open(text.data(), text.size());
    readControls(r, state);
}

// The state is local to the callback, so whatever a failing line managed to bind is dropped and
// cannot reach the next case.
std::string controlsError(const std::string& text)
{
    return Testing::readTextError(text, [](CStructuredDataText& r) {
        CActionMapState state;
        readControls(r, state);
    });
}

TEST(Guid, RegistryFormRoundTrips)
{
    // Lower-case input on purpose: the text written back must equal the upper-case kKeyboard.
    // data4 runs over the last two groups, so data4[0] is the BF of BFC7 and data4[7] the final
    // 00.
    const CGuid g = guidOf("{6f1d2b61-d5a0-11cf-bfc7-444553540000}");
    EXPECT_EQ(g.data1, 0x6F1D2B61u);
    EXPECT_EQ(g.data2, 0xD5A0u);
    EXPECT_EQ(g.data3, 0x11CFu);
    EXPECT_EQ(g.data4[0], 0xBF);
    EXPECT_EQ(g.data4[7], 0x00);
    EXPECT_EQ(formatGuid(g), kKeyboard);
    EXPECT_EQ(formatGuid(CGuid{}), "{00000000-0000-0000-0000-000000000000}");
    EXPECT_TRUE(CGuid{}.isNull());
    EXPECT_FALSE(g.isNull());
    // Each text breaks one rule of the form: braces, length, hexadecimal digits or the place of a
    // dash. The one ending in G has the right length, so a length check alone would let it
    // through.
    for (const char* bad : {"", "{}", "6F1D2B61-D5A0-11CF-BFC7-444553540000", "{6F1D2B61-D5A0-11CF-BFC7-444553540000",
                            "{6F1D2B61-D5A0-11CF-BFC7-4445535400000}", "{6F1D2B61-D5A0-11CF-BFC7-44455354000G}",
                            "{6F1D2B61xD5A0-11CF-BFC7-444553540000}", "(6F1D2B61-D5A0-11CF-BFC7-444553540000)"})
        EXPECT_EQ(parseGuid(bad), std::nullopt) << bad;
}

TEST(Actions, TheTableHoldsTheSeventeenCodesUnbound)
{
    // The table index is not the code: entry 6 holds 0x3 and entry 13 holds 0x20000005. Flags of 0
    // mean that the player has chosen nothing for the action.
    const CActionMapState state;
    EXPECT_EQ(state.actions[0].code, 0x1u);
    EXPECT_EQ(state.actions[6].code, 0x3u);
    EXPECT_EQ(state.actions[13].code, 0x20000005u);
    EXPECT_EQ(state.actions[16].code, 0x20000006u);
    for (int i = 0; i < kActionCount; ++i) {
        EXPECT_EQ(state.deviceOf[std::size_t(i)], -1);
        EXPECT_EQ(state.actions[std::size_t(i)].flags, 0u);
    }
    EXPECT_FALSE(state.hasUserBindings());
}

TEST(Actions, MouseButtonsReadAsLeftRightAndMiddle)
{
    CStructuredDataText strings;
    const std::string text = "mouse_button_0 \"Left button\"\nmouse_button_1 \"Right button\"\n"
                             "mouse_button_2 \"Middle button\"\n";
    strings.open(text.data(), text.size());
    loadTextTable(globalTextTable(), strings);
    EXPECT_EQ(controlDisplayName("Button 0", true, 0), "Left button");
    EXPECT_EQ(controlDisplayName("Button 1", true, 1), "Right button");
    EXPECT_EQ(controlDisplayName("Button 2", true, 2), "Middle button");
    // A fourth button, a keyboard key and a missing text keep the device's own name.
    EXPECT_EQ(controlDisplayName("Button 3", true, 3), "Button 3");
    EXPECT_EQ(controlDisplayName("Return", false, 0), "Return");
    // Emptying the global table serves twice: it makes the missing text for the next check, and it
    // keeps these names out of later tests.
    globalTextTable() = JTextTable();
    EXPECT_EQ(controlDisplayName("Button 0", true, 0), "Button 0");
    EXPECT_EQ(actionIndexOfCode(0x20000004), 12);
    EXPECT_EQ(actionIndexOfCode(0x8), 5);
    EXPECT_EQ(actionIndexOfCode(0x12345), -1);
}

// A line holds an action code, a quoted GUID and an object identifier. The null GUID together with
// object 0 means the player wants no key, which gives kActionAppNoWant. The keyboard's GUID gives
// kActionAppMapped.
TEST(Actions, ControlsLinesBindUnbindAndIgnoreUnknownCodes)
{
    CActionMapState state;
    readControlsText(std::string("0x3 \"") + kKeyboard + "\" 0x80001f04\n" +
                         "0x4 \"{00000000-0000-0000-0000-000000000000}\" 0x0\n" + "0x77 \"" + kKeyboard +
                         "\" 0x5\n" +                            // no such action
                         "536870917 \"" + kKeyboard + "\" 12\n", // decimal works too (0x20000005)
                     state);
    EXPECT_EQ(state.actions[6].flags, kActionAppMapped);
    EXPECT_EQ(state.actions[6].device, guidOf(kKeyboard));
    EXPECT_EQ(state.actions[6].objectId, 0x80001f04u);
    EXPECT_EQ(state.actions[7].flags, kActionAppNoWant);
    EXPECT_TRUE(state.actions[7].device.isNull());
    EXPECT_EQ(state.actions[13].flags, kActionAppMapped);
    EXPECT_EQ(state.actions[13].objectId, 12u);
    EXPECT_TRUE(state.hasUserBindings());
    // An action set to no key counts too, as its flags are not 0. Entries 6, 7 and 13 make 3, so
    // the line for 0x77 left no trace.
    int bound = 0;
    for (const CActionBinding& a : state.actions)
        bound += a.flags != 0;
    EXPECT_EQ(bound, 3);

    // The null GUID with another object still counts as a binding of the player.
    CActionMapState other;
    readControlsText("0x1 \"{00000000-0000-0000-0000-000000000000}\" 0x9", other);
    EXPECT_EQ(other.actions[0].flags, kActionAppMapped);
}

TEST(Actions, MalformedControlsLinesFail)
{
    struct Case {
        std::string text;
        const char* message;
    };
    const std::string guid = std::string("\"") + kKeyboard + "\"";
    // The first five cases spoil the GUID: a bare word, two wrong lengths, a block and the end of
    // the text. The last two spoil the numbers on either side of a good GUID.
    const Case cases[] = {
        {"0x3 nonsense 0x4", "GUID expected"},
        {"0x3 \"{6F1D2B61-D5A0-11CF-BFC7-444553540000}}\" 0x4", "GUID expected"}, // 39 characters
        {"0x3 \"{6F1D2B61-D5A0-11CF-BFC7-444553540000-0000000000000000000000000000000000000000000000000}\" 1",
         "GUID expected"},
        {"0x3 { a } 0x4", "GUID expected"},
        {"0x3", "GUID expected"},
        {"zero " + guid + " 0x4", "Integer expected"},
        {"0x3 " + guid + " four", "Integer expected"},
    };
    for (const Case& c : cases) {
        const std::string error = controlsError(c.text);
        // A search, not a comparison, so the error may hold more than the expected words.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " gave " << error;
    }
}

TEST(Actions, WrittenLinesAreOnlyThePlayersInTableOrder)
{
    CActionMapState state;
    // Entry 7 is filled before entry 6 so that the expected order can only come from the table.
    // Entry 0 gets a device and an object but keeps flags of 0, and the flags decide what is
    // written.
    state.actions[7] = {0x4, kActionAppNoWant, CGuid{}, 0};
    state.actions[6] = {0x3, kActionAppMapped, guidOf(kKeyboard), 0x80001f04};
    state.actions[0].device = guidOf(kKeyboard); // a default binding: not written
    state.actions[0].objectId = 5;
    std::string out;
    writeControls(out, state, "  ");
    EXPECT_EQ(out, std::string("  0x3 \"") + kKeyboard + "\" 0x80001f04\r\n" +
                       "  0x4 \"{00000000-0000-0000-0000-000000000000}\" 0x0\r\n");
    // Reading the output into a fresh state shows that the indent and the \r\n line ends do not
    // disturb the reader.
    CActionMapState back;
    readControlsText(out, back);
    EXPECT_EQ(back.actions[6].objectId, 0x80001f04u);
    EXPECT_EQ(back.actions[7].flags, kActionAppNoWant);
}

TEST(Actions, NamesComeFromTheTextTable)
{
    JTextTable& global = globalTextTable();
    // A full copy, since the table is shared by the whole process. A failed EXPECT does not leave
    // the test, so the restore below still runs.
    const JTextTable saved = global;
    // The key is "ctl_" and the action's code in hexadecimal without 0x. Action 13 has code
    // 0x20000005; action 0 has code 0x1 and no text here, so its key "ctl_1" comes back as the
    // name.
    global.entries["ctl_20000005"] = "Help";
    EXPECT_EQ(getActionName(13), "Help");
    EXPECT_EQ(getActionName(0), "ctl_1");
    global = saved;
}

// A keyboard of 256 keys, every one a button, whose object identifiers are 0x100 + the offset.
struct TestDevice {
    std::vector<uint32_t> types;
    CCaptureDevice device;

    // buttonsFrom is the first offset that is a button: 0 makes them all buttons, 12 makes offsets
    // 0 to 11 axes. listIndex is the number a capture stores in deviceOf.
    TestDevice(bool keyboard, std::size_t count, uint32_t buttonsFrom, int listIndex)
    {
        for (std::size_t i = 0; i < count; ++i)
            types.push_back(i >= buttonsFrom ? 0x0C : 0x03); // buttons, or axes
        device.keyboard = keyboard;
        device.instance = guidOf(keyboard ? kKeyboard : "{6F1D2B60-D5A0-11CF-BFC7-444553540000}");
        device.listIndex = listIndex;
        device.formatObjectTypes = types;
        // The identifier depends on the offset alone, so two devices give the same one for the
        // same offset. Offset 0x1F gives 0x11F on both.
        device.objectIdAt = [](uint32_t offset) { return std::optional<uint32_t>(0x100 + offset); };
    }
};

TEST(Capture, ABoundKeyMovesToTheSelectedAction)
{
    TestDevice keyboard(true, 256, 0, 0);
    CActionMapState state;
    // The flags stay 0, which shows that a default binding is taken away just like one the player
    // made.
    state.actions[7].device = keyboard.device.instance; // S on action 7 (its default)
    state.actions[7].objectId = 0x100 + 0x1F;
    state.deviceOf[7] = 0;
    const CCaptureItem items[] = {{0x1E, 0x00}, {0x1F, 0x80}, {0x20, 0x80}}; // A released, S down, D down
    // Items are taken in order and the first button going down ends the capture: A has bit 0x80
    // clear and is passed over, S binds, D is not reached. Action 7 loses S, so one key does not
    // serve two actions.
    const CCaptureResult r = captureItems(state, 6, keyboard.device, items);
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(r.bound, 6);
    EXPECT_EQ(r.unbound, 7);
    EXPECT_EQ(state.actions[6].flags, kActionAppMapped);
    EXPECT_EQ(state.actions[6].objectId, 0x11Fu);
    EXPECT_EQ(state.deviceOf[6], 0);
    EXPECT_EQ(state.actions[7].flags, kActionAppNoWant);
    EXPECT_TRUE(state.actions[7].device.isNull());
    EXPECT_EQ(state.actions[7].objectId, 0u);
    EXPECT_EQ(state.deviceOf[7], -1);
}

TEST(Capture, ItemsThatBindNothing)
{
    TestDevice keyboard(true, 256, 0, 0);
    TestDevice mouse(false, 164, 12, 1);
    struct Case {
        const char* name;
        TestDevice* device;
        int selected;
        std::vector<CCaptureItem> items;
        bool ended;
    };
    // ended and bound are separate results: Escape or a missing selection ends the capture and
    // still binds nothing. 0x7F counts as up because bit 0x80 is clear. Offset 256 is the first
    // one past the keyboard's objects, and 0xFFFFFFFF tries the largest value.
    const Case cases[] = {
        {"Escape ends the capture", &keyboard, 6, {{0x01, 0x80}, {0x1F, 0x80}}, true},
        {"no action selected", &keyboard, -1, {{0x1F, 0x80}}, true},
        {"keys going up", &keyboard, 6, {{0x1F, 0x00}, {0x20, 0x7F}}, false},
        {"mouse axes are not buttons", &mouse, 6, {{0, 0x80}, {4, 0x80}}, false},
        {"offsets past the format's objects", &keyboard, 6, {{256, 0x80}, {0xFFFFFFFF, 0x80}}, false},
        {"offset 1 of a mouse is an axis, not Escape", &mouse, -1, {{1, 0x80}}, false}, // offset 1 is an axis there
    };
    for (const Case& c : cases) {
        CActionMapState state;
        const CCaptureResult r = captureItems(state, c.selected, c.device->device, c.items);
        EXPECT_EQ(r.ended, c.ended) << c.name;
        EXPECT_EQ(r.bound, -1) << c.name;
        EXPECT_FALSE(state.hasUserBindings()) << c.name;
    }
}

TEST(Capture, AMouseButtonBindsOnlyTheSameDevicesObject)
{
    TestDevice keyboard(true, 256, 0, 0);
    TestDevice mouse(false, 164, 12, 1);
    CActionMapState state;
    state.actions[2].device = keyboard.device.instance; // keyboard object 0x130
    state.actions[2].objectId = 0x130;
    // Offset 0x30 is a mouse button, being at least 12, and its identifier is 0x130, the same as
    // the keyboard object on action 2. Only the device GUID tells them apart.
    const CCaptureItem items[] = {{0x30, 0x80}};
    const CCaptureResult r = captureItems(state, 4, mouse.device, items);
    EXPECT_EQ(r.bound, 4);
    EXPECT_EQ(r.unbound, -1); // the same identifier on another device stays
    EXPECT_EQ(state.actions[4].device, mouse.device.instance);
    EXPECT_EQ(state.deviceOf[4], 1);
    EXPECT_EQ(state.actions[2].objectId, 0x130u);
}

} // namespace
} // namespace Tk3D
