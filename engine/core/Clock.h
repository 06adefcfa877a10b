// The engine's frame clock: time in milliseconds since start and the number of frame moves.
// Time-driven values link themselves to it as dependants and are invalidated at every frame move.
#pragma once

#include <cstdint>

#include "engine/core/DependentObject.h"

namespace Tk3D {

class CClock : public CDependentObject {
public:
    CClock() : CDependentObject(true) {}
    virtual ~CClock() = default;

    uint32_t time = 0;       // milliseconds, wrapping
    uint32_t frameCount = 0; // frame moves so far

    // Advances by one frame of `ms` milliseconds and invalidates every dependant. The clock is
    // valid again afterwards, so the next frame invalidates its dependants again.
    void advance(uint32_t ms)
    {
        time += ms;
        frameCount += 1;
        invalidate();
        setValid(true);
    }
};

// The one global frame clock.
CClock& frameClock();

} // namespace Tk3D
