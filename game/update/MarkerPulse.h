// The pulse of the target markers and the goal arrow: a value in 0..1 that rises from 0 to 1 and
// falls back to 0 during the first 1500 ms of every 3000 ms period and stays 0 in the second half,
// counted from the world's pulseStartTime.
#pragma once

#include <cstdint>

namespace Tk3D {

constexpr int32_t kPulsePeriodMs = 3000;

// p = 0.5 - 0.5 cos(2 pi min(2t, 1)), t = ((engineTime - pulseStartTime) mod 3000) / 3000 with
// the signed remainder of the difference: a start time ahead of the engine time gives a negative
// t, over which the pulse runs two full waves.
float markerPulse(uint32_t engineTime, int32_t pulseStartTime);

} // namespace Tk3D
