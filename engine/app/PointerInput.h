// The engine-wide pointer input state and the window-side gathering of mouse events between
// two frames.
#pragma once

#include <cstdint>

namespace Tk3D {

struct PointerState {
    float x = 0;       // -1 at the left edge of the back buffer, +1 at the right
    float y = 0;       // +1 at the top, -1 at the bottom
    int32_t wheel = 0; // whole wheel notches in the frame, positive away from the user
    bool left = false; // held, or pressed and released since the last frame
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

// Mouse events of the window between two frames: button presses that must count as held for one
// frame even when released again, and wheel movement.
class CPointerSampler {
public:
    static constexpr int32_t kWheelNotch = 120;

    void buttonDown(MouseButton button);
    void addWheel(int32_t delta);
    int32_t wheelAccumulator() const { return m_wheel; }

    struct Sample {
        int32_t cursorX, cursorY; // client coordinates
        uint32_t width, height;   // back-buffer size
        bool left, right, middle; // buttons held now
    };
    // The frame's pointer state. Whole notches leave the wheel accumulator; movement of less
    // than a notch stays for the next frame. The sticky presses are cleared.
    PointerState take(const Sample& sample);

private:
    bool m_sticky[3] = {false, false, false};
    int32_t m_wheel = 0;
};

} // namespace Tk3D
