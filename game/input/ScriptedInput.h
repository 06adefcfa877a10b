// An input source that plays a script: items queued per device are delivered by the next reads,
// at most 16 per device and read, in the order they were queued. Its keyboards and mice describe
// their capture data formats the way DirectInput's standard keyboard and extended joystick formats
// do, so a capture rebinds exactly as on the real devices. For tests and scripted play.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "game/input/Guid.h"
#include "game/input/InputSource.h"

namespace Tk3D {

class CScriptedInputSource final : public IInputSource {
public:
    // The action map state that a capture rebinds: the process's one by default.
    explicit CScriptedInputSource(CActionMapState& bindings = actionMapState());

    // Adds a device and returns its index in the list.
    int addKeyboard(const CGuid& instance);
    int addMouse(const CGuid& instance);

    void setCaptured(bool captured) { m_captured = captured; }
    void setActionMapMode(bool actionMapMode) { m_actionMapMode = actionMapMode; }
    void setShiftDown(bool down) { m_shiftDown = down; }

    // Action-map mode items: a control of action `code` goes down or up; the mouse moves.
    void press(int device, uint32_t code);
    void release(int device, uint32_t code);
    void move(int device, int32_t dx, int32_t dy);
    // Capture mode item: the object at `offset` of the capture format goes down or up.
    void button(int device, uint32_t offset, bool down);
    void queue(int device, const CInputItem& item);
    // The next read of `device` fails (its items stay queued).
    void failNextRead(int device);

    // Items still queued for `device`; the number of reads of `device` so far.
    std::size_t pending(int device) const;
    int reads(int device) const;

    bool isCaptured() const override { return m_captured; }
    bool isActionMapMode() const override { return m_actionMapMode; }
    bool isShiftDown() const override { return m_shiftDown; }
    int deviceCount() const override { return static_cast<int>(m_devices.size()); }
    bool read(int device, std::vector<CInputItem>& items) override;
    CCaptureResult capture(int device, int selected, std::span<const CCaptureItem> items) override;

private:
    struct CDevice {
        bool keyboard = false;
        CGuid instance;
        std::deque<CInputItem> queued;
        bool failNext = false;
        int reads = 0;
    };
    CDevice& device(int index);
    const CDevice& device(int index) const;

    CActionMapState& m_bindings;
    std::vector<CDevice> m_devices;
    bool m_captured = true;
    bool m_actionMapMode = true;
    bool m_shiftDown = false;
};

// The offsets of the mouse's objects in the extended joystick format: the X and Y axes, and the
// first button (the others follow it, one byte each).
constexpr uint32_t kMouseXOffset = 0;
constexpr uint32_t kMouseYOffset = 4;
constexpr uint32_t kMouseButton0Offset = 48;

} // namespace Tk3D
