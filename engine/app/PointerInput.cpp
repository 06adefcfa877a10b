#include "engine/app/PointerInput.h"

#include <cstdint>
#include <limits>

namespace Tk3D {

PointerInput& pointerInput()
{
    static PointerInput input;
    return input;
}

ScreenSize& screenSize()
{
    static ScreenSize size;
    return size;
}

PointerPixels toPixels(const PointerState& state, const ScreenSize& size)
{
    return {float(size.width) * (state.x + 1) * 0.5f, float(size.height) * (1 - state.y) * 0.5f};
}

void CPointerSampler::buttonDown(MouseButton button, int32_t x, int32_t y)
{
    push({button, true, x, y});
}

void CPointerSampler::buttonUp(MouseButton button, int32_t x, int32_t y)
{
    push({button, false, x, y});
}

void CPointerSampler::push(const ButtonEvent& event)
{
    if (m_events.size() < kMaxPendingEvents)
        m_events.push_back(event);
}

void CPointerSampler::addWheel(int32_t delta)
{
    // Saturating: a flood of wheel messages between two frames must not overflow.
    const int64_t sum = static_cast<int64_t>(m_wheel) + delta;
    if (sum > std::numeric_limits<int32_t>::max())
        m_wheel = std::numeric_limits<int32_t>::max();
    else if (sum < std::numeric_limits<int32_t>::min())
        m_wheel = std::numeric_limits<int32_t>::min();
    else
        m_wheel = static_cast<int32_t>(sum);
}

PointerState CPointerSampler::take(const Sample& s)
{
    int32_t cursorX = s.cursorX, cursorY = s.cursorY;
    bool held[3] = {s.left, s.right, s.middle};
    // The first pending event that changes its button: a press after a press (its release went
    // to another window) changes nothing and is passed over.
    while (!m_events.empty()) {
        const ButtonEvent e = m_events.front();
        m_events.pop_front();
        const auto index = static_cast<std::size_t>(e.button);
        if (m_handedOut[index] == e.down)
            continue;
        m_handedOut[index] = e.down;
        cursorX = e.x;
        cursorY = e.y;
        held[index] = e.down;
        break;
    }
    // A button with events still pending stays as handed out until they come.
    for (const ButtonEvent& e : m_events)
        held[static_cast<std::size_t>(e.button)] = m_handedOut[static_cast<std::size_t>(e.button)];
    for (std::size_t i = 0; i < 3; ++i)
        m_handedOut[i] = held[i];

    PointerState p;
    if (s.width > 0)
        p.x = 2.0f * static_cast<float>(cursorX) / static_cast<float>(s.width) - 1.0f;
    if (s.height > 0)
        p.y = 1.0f - 2.0f * static_cast<float>(cursorY) / static_cast<float>(s.height);
    p.wheel = m_wheel / kWheelNotch; // truncated toward zero
    m_wheel -= p.wheel * kWheelNotch;
    p.left = held[0];
    p.right = held[1];
    p.middle = held[2];
    return p;
}

} // namespace Tk3D
