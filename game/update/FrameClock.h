// The wall clock as the frame update sees it: the system's millisecond timer and a sleep. The
// computer player's thinking slices and the frame's pacing go through it, so tests drive them with
// a clock of their own (tests/FakeFrameClock.h).
#pragma once

#include <cstdint>

namespace Tk3D {

class IFrameClock {
public:
    virtual ~IFrameClock() = default;
    // Milliseconds of the system's timer; they wrap, so only differences count.
    virtual uint32_t milliseconds() = 0;
    // Suspends the thread for `ms` milliseconds.
    virtual void sleep(uint32_t ms) = 0;
};

} // namespace Tk3D
