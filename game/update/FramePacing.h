// The pause that ends every frame of the game: 10 minus the frame's milliseconds when the frame took
// at most 5 ms, then always 20 ms, so the game runs at under 50 frames per second.
#pragma once

#include <cstdint>

#include "game/update/FrameClock.h"

namespace Tk3D {

// `frameMs`: the frame's duration in whole milliseconds, as the engine's update step received it.
void paceFrame(uint32_t frameMs, IFrameClock& clock);

} // namespace Tk3D
