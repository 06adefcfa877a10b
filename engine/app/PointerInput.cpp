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

void CPointerSampler::buttonDown(MouseButton button)
{
    m_sticky[static_cast<int>(button)] = true;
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
    PointerState p;
    if (s.width > 0)
        p.x = 2.0f * static_cast<float>(s.cursorX) / static_cast<float>(s.width) - 1.0f;
    if (s.height > 0)
        p.y = 1.0f - 2.0f * static_cast<float>(s.cursorY) / static_cast<float>(s.height);
    p.wheel = m_wheel / kWheelNotch; // truncated toward zero
    m_wheel -= p.wheel * kWheelNotch;
    p.left = m_sticky[0] || s.left;
    p.right = m_sticky[1] || s.right;
    p.middle = m_sticky[2] || s.middle;
    m_sticky[0] = m_sticky[1] = m_sticky[2] = false;
    return p;
}

} // namespace Tk3D
