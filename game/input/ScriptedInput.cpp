/*
 * Stands in for real devices with a queue per device: the script appends items and read takes them
 * off the front. Items for action-map mode carry an application code, those for capture mode an
 * object offset. A capture describes the scripted device as a real one would be described and
 * leaves the rebinding rules to captureItems, which changes the bindings given to the constructor.
 */
#include "game/input/ScriptedInput.h"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <string>

namespace Tk3D {

namespace {

// Object type words of the capture formats: axes, points of view, push buttons.
constexpr uint32_t kScriptAxis = 0x3;
constexpr uint32_t kScriptPov = 0x10;
constexpr uint32_t kScriptPushButton = 0x4;
constexpr uint32_t kScriptButton = 0xC;

// The type sits in the low byte and the instance in the 16 bits above it: push button 0x4 with
// instance 0x1F gives 0x1F04.
uint32_t scriptedObjectId(uint32_t type, uint32_t instance)
{
    return type | (instance & 0xFFFF) << 8;
}

// The standard keyboard format: 256 keys, the object's index being the key's scan code.
const std::array<uint32_t, 256>& keyboardFormatTypes()
{
    static const std::array<uint32_t, 256> types = [] {
        std::array<uint32_t, 256> t{};
        t.fill(kScriptButton);
        return t;
    }();
    return types;
}

// The extended joystick format: 8 axes, 4 points of view, 128 buttons, 24 more axes.
const std::array<uint32_t, 164>& mouseFormatTypes()
{
    static const std::array<uint32_t, 164> types = [] {
        std::array<uint32_t, 164> t{};
        t.fill(kScriptAxis);
        // By index: 0 to 7 axes, 8 to 11 points of view, 12 to 139 buttons, 140 to 163 axes again.
        std::fill(t.begin() + 8, t.begin() + 12, kScriptPov);
        std::fill(t.begin() + 12, t.begin() + 140, kScriptButton);
        return t;
    }();
    return types;
}

} // namespace

CScriptedInputSource::CScriptedInputSource(CActionMapState& bindings) : m_bindings(bindings) {}

int CScriptedInputSource::addKeyboard(const CGuid& instance)
{
    m_devices.push_back({true, instance, {}, false, 0});
    // Devices are appended and never removed, so an index handed out stays valid.
    return deviceCount() - 1;
}

int CScriptedInputSource::addMouse(const CGuid& instance)
{
    m_devices.push_back({false, instance, {}, false, 0});
    return deviceCount() - 1;
}

CScriptedInputSource::CDevice& CScriptedInputSource::device(int index)
{
    // The calls that take a device index end up here, so a wrong index in a script throws instead
    // of reaching outside the list.
    if (index < 0 || index >= deviceCount())
        throw std::out_of_range("no scripted input device " + std::to_string(index));
    return m_devices[std::size_t(index)];
}

const CScriptedInputSource::CDevice& CScriptedInputSource::device(int index) const
{
    return const_cast<CScriptedInputSource*>(this)->device(index);
}

void CScriptedInputSource::queue(int index, const CInputItem& item)
{
    device(index).queued.push_back(item);
}

void CScriptedInputSource::press(int index, uint32_t code)
{
    // Offset 0 is a filler: applyActionItem goes by code and data alone.
    queue(index, {0, 0x80, code});
}

void CScriptedInputSource::release(int index, uint32_t code)
{
    queue(index, {0, 0, code});
}

void CScriptedInputSource::move(int index, int32_t dx, int32_t dy)
{
    // An axis that did not move queues nothing, so it uses up none of the 16 places of a read. A
    // negative movement survives the cast, as delta() casts it back.
    if (dx != 0)
        queue(index, {kMouseXOffset, static_cast<uint32_t>(dx), 0x40000000});
    if (dy != 0)
        queue(index, {kMouseYOffset, static_cast<uint32_t>(dy), 0x40000001});
}

void CScriptedInputSource::button(int index, uint32_t offset, bool down)
{
    queue(index, {offset, down ? 0x80u : 0u, 0});
}

void CScriptedInputSource::failNextRead(int index)
{
    // A flag, not a count: two calls before a read still fail just one read.
    device(index).failNext = true;
}

std::size_t CScriptedInputSource::pending(int index) const
{
    return device(index).queued.size();
}

int CScriptedInputSource::reads(int index) const
{
    return device(index).reads;
}

bool CScriptedInputSource::read(int index, std::vector<CInputItem>& items)
{
    CDevice& d = device(index);
    items.clear();
    // Counted before the failure test, so failed reads are included.
    ++d.reads;
    if (d.failNext) {
        d.failNext = false;
        return false;
    }
    // With 20 items queued, one read delivers 16 and the next the remaining 4.
    const std::size_t n = std::min(d.queued.size(), kInputItemsPerRead);
    items.assign(d.queued.begin(), d.queued.begin() + std::ptrdiff_t(n));
    d.queued.erase(d.queued.begin(), d.queued.begin() + std::ptrdiff_t(n));
    return true;
}

CCaptureResult CScriptedInputSource::capture(int index, int selected, std::span<const CCaptureItem> items)
{
    const CDevice& d = device(index);
    CCaptureDevice target;
    target.keyboard = d.keyboard;
    target.instance = d.instance;
    target.listIndex = index;
    if (d.keyboard) {
        target.formatObjectTypes = keyboardFormatTypes();
        target.objectIdAt = [](uint32_t offset) -> std::optional<uint32_t> {
            if (offset >= 256)
                return std::nullopt;
            // The format's type admits push and toggle buttons, while the identifier names a push
            // button: key 0x20 becomes 0x2004.
            return scriptedObjectId(kScriptPushButton, offset);
        };
    } else {
        target.formatObjectTypes = mouseFormatTypes();
        target.objectIdAt = [](uint32_t offset) -> std::optional<uint32_t> {
            // Buttons start at 48 because 8 axes and 4 points of view of 4 bytes each precede
            // them. Offset 50 is button 2, identifier 0x204; axes have no identifier here.
            if (offset >= kMouseButton0Offset && offset < kMouseButton0Offset + 128)
                return scriptedObjectId(kScriptPushButton, offset - kMouseButton0Offset);
            return std::nullopt;
        };
    }
    return captureItems(m_bindings, selected, target, items);
}

} // namespace Tk3D
