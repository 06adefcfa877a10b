// The system's frame clock: timeGetTime and Sleep.
#pragma once

#include "game/update/FrameClock.h"

namespace Tk3D {

IFrameClock& systemFrameClock();

} // namespace Tk3D
