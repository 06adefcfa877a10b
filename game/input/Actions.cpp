/*
 * Keeps the bindings of the seventeen actions in one static state, reads and writes them as text,
 * and applies the rules for rebinding. In memory an action is its table index, while the text
 * names it by its code, so stored bindings do not depend on table order. Two flags tell a control
 * the player chose from one the player removed; an action with neither follows the defaults and is
 * not written.
 */
#include "game/input/Actions.h"

#include <cstdio>
#include <string>

#include "engine/text/StructuredDataText.h"
#include "engine/text/TextTable.h"

namespace Tk3D {

// Entry i must mean the same action as entry i of the default semantics in ActionMap_win.cpp, so
// reorder both tables together.
const std::array<uint32_t, kActionCount> kActionCodes = {0x00000001, 0x00000002, 0x20000002, 0x20000001, 0x00000007,
                                                         0x00000008, 0x00000003, 0x00000004, 0x00000005, 0x00000006,
                                                         0x20000003, 0x20000000, 0x20000004, 0x20000005, 0x40000000,
                                                         0x40000001, 0x20000006};

CActionMapState::CActionMapState()
{
    for (int i = 0; i < kActionCount; ++i)
        actions[i].code = kActionCodes[i];
    deviceOf.fill(-1);
}

bool CActionMapState::hasUserBindings() const
{
    for (const CActionBinding& a : actions)
        if (a.flags & (kActionAppMapped | kActionAppNoWant))
            return true;
    return false;
}

CActionMapState& actionMapState()
{
    static CActionMapState state;
    return state;
}

std::string getActionName(int index)
{
    char key[32];
    // The code is written in hex without a prefix: 0x20000002 gives "ctl_20000002".
    std::snprintf(key, sizeof key, "ctl_%x", unsigned(kActionCodes.at(std::size_t(index))));
    return getText(key);
}

int actionIndexOfCode(uint32_t code)
{
    for (int i = 0; i < kActionCount; ++i)
        if (kActionCodes[std::size_t(i)] == code)
            return i;
    return -1;
}

std::string controlDisplayName(const std::string& objectName, bool mouseButton, uint32_t buttonNumber)
{
    if (!mouseButton || buttonNumber > 2)
        return objectName;
    const std::string key = "mouse_button_" + std::to_string(buttonNumber);
    std::string text = getText(key);
    // A text equal to its own key counts as missing, and the object's name is used instead.
    return text == key ? objectName : text;
}

CGuid readGuid(CStructuredDataText& r)
{
    // The token is consumed only once it has parsed as a GUID; anything else throws.
    if (r.state() == CStructuredDataText::kElement) {
        if (const std::optional<CGuid> guid = parseGuid(r.token())) {
            r.nextToken();
            return *guid;
        }
    }
    throw CStructuredDataText::exception(r, "GUID expected");
}

void readControls(CStructuredDataText& r, CActionMapState& state)
{
    while (r.state() != CStructuredDataText::kNone) {
        const uint32_t code = static_cast<uint32_t>(r.readInt());
        const CGuid device = readGuid(r);
        const uint32_t objectId = static_cast<uint32_t>(r.readInt());
        // An entry with an unknown code is read in full and then ignored. Actions the text does
        // not mention keep their present binding.
        for (CActionBinding& a : state.actions) {
            if (a.code != code)
                continue;
            // A null device with object 0 is how an unbound action is written, so unbinding
            // survives saving and loading.
            a.flags = device.isNull() && objectId == 0 ? kActionAppNoWant : kActionAppMapped;
            a.device = device;
            a.objectId = objectId;
        }
    }
}

void writeControls(std::string& out, const CActionMapState& state, const std::string& indent)
{
    for (const CActionBinding& a : state.actions) {
        if (!(a.flags & (kActionAppMapped | kActionAppNoWant)))
            continue;
        // The numbers and punctuation take at most 26 characters, which leaves 69 for the GUID
        // before snprintf would cut the line.
        char line[96];
        std::snprintf(line, sizeof line, "0x%x \"%s\" 0x%x\r\n", unsigned(a.code), formatGuid(a.device).c_str(),
                      unsigned(a.objectId));
        out += indent;
        out += line;
    }
}

CCaptureResult captureItems(CActionMapState& state, int selected, const CCaptureDevice& device,
                            std::span<const CCaptureItem> items)
{
    CCaptureResult result;
    for (const CCaptureItem& item : items) {
        // The high bit marks a press, so releases are skipped.
        if (!(item.data & 0x80))
            continue;
        if (item.offset >= device.formatObjectTypes.size() ||
            !(device.formatObjectTypes[item.offset] & kObjectTypeButtons))
            continue;
        // Escape ends the capture with nothing bound, and so does the first press when no valid
        // action is selected. The offset is compared only for keyboards, since on a mouse it means
        // another object.
        if ((device.keyboard && item.offset == kKeyEscapeOffset) || selected < 0 || selected >= kActionCount) {
            result.ended = true;
            return result;
        }
        const std::optional<uint32_t> objectId = device.objectIdAt ? device.objectIdAt(item.offset) : std::nullopt;
        if (!objectId)
            continue;
        // Takes the control away from another action that holds it. With action 4 on the pressed
        // key and action 2 selected, 4 becomes unbound rather than returning to its default, and
        // the result reports unbound 4 and bound 2.
        for (int i = 0; i < kActionCount; ++i) {
            CActionBinding& other = state.actions[std::size_t(i)];
            if (i == selected || other.objectId != *objectId || !(other.device == device.instance))
                continue;
            other.device = CGuid{};
            other.flags = kActionAppNoWant;
            other.objectId = 0;
            state.deviceOf[std::size_t(i)] = -1;
            result.unbound = i;
            break;
        }
        CActionBinding& chosen = state.actions[std::size_t(selected)];
        chosen.flags = kActionAppMapped;
        chosen.device = device.instance;
        chosen.objectId = *objectId;
        state.deviceOf[std::size_t(selected)] = device.listIndex;
        result.bound = selected;
        // The first accepted press decides, and later items are left unread.
        result.ended = true;
        return result;
    }
    // No item was usable, so ended has not been set and the caller can pass in more items.
    return result;
}

} // namespace Tk3D
