// The engine-wide pointer input state and the window-side gathering of mouse events between
// two frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace Tk3D {

struct PointerState {
    float x = 0;       // -1 at the left edge of the back buffer, +1 at the right
    float y = 0;       // +1 at the top, -1 at the bottom
    int32_t wheel = 0; // whole wheel notches in the frame, positive away from the user
    bool left = false; // held as this frame sees it (CPointerSampler: presses and releases in turn)
    bool right = false;
    bool middle = false;
};

struct PointerInput {
    PointerState current;
    PointerState previous; // the current state of the frame before
};

// The one pointer input state that the user interface and the game read.
PointerInput& pointerInput();

// The screen size in pixels of the video settings, which UI scenes are laid out in.
struct ScreenSize {
    uint32_t width = 1024;
    uint32_t height = 768;
};
ScreenSize& screenSize();

// A pointer position (-1..1, y up) in screen pixels (x right, y down from the top-left corner).
struct PointerPixels {
    float x = 0, y = 0;
};
PointerPixels toPixels(const PointerState& state, const ScreenSize& size);
inline PointerPixels pointerPixels()
{
    return toPixels(pointerInput().current, screenSize());
}

enum class MouseButton { Left = 0, Right = 1, Middle = 2 };

// Mouse events of the window between two frames: the presses and releases of the buttons, each
// where it happened, and wheel movement. A frame samples the pointer once; the presses and
// releases that came since are handed out one a frame, each at its own place, so that a click
// given between two frames counts where it was given, even when the pointer has moved on (to
// the next control) before the frame came: at a low frame rate a click on one control followed
// by one on another would otherwise both land on the second.
class CPointerSampler {
public:
    static constexpr int32_t kWheelNotch = 120;
    // Presses and releases kept for the frames to come; more (a window without frames for a
    // while) are dropped, and the frames then see the buttons as they are.
    static constexpr std::size_t kMaxPendingEvents = 8;

    // A button pressed or released at (x, y), in client coordinates.
    void buttonDown(MouseButton button, int32_t x, int32_t y);
    void buttonUp(MouseButton button, int32_t x, int32_t y);
    void addWheel(int32_t delta);
    int32_t wheelAccumulator() const { return m_wheel; }
    std::size_t pendingEvents() const { return m_events.size(); }

    struct Sample {
        int32_t cursorX, cursorY; // client coordinates
        uint32_t width, height;   // back-buffer size
        bool left, right, middle; // buttons held now
    };
    // The frame's pointer state. With presses or releases pending, the first of them that
    // changes its button's state gives the frame its position and that button's state (a button
    // with more of them pending keeps its last handed-out state); otherwise the buttons are as
    // held now and the position is the cursor's. Whole notches leave the wheel accumulator;
    // movement of less than a notch stays for the next frame.
    PointerState take(const Sample& sample);

private:
    struct ButtonEvent {
        MouseButton button;
        bool down;
        int32_t x, y;
    };
    void push(const ButtonEvent& event);

    std::deque<ButtonEvent> m_events;
    bool m_handedOut[3] = {false, false, false}; // each button's state as the frames last saw it
    int32_t m_wheel = 0;
};

} // namespace Tk3D
