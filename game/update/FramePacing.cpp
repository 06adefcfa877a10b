/*
 * Turns a frame's duration into sleeps on the caller's clock.
 */
#include "game/update/FramePacing.h"

namespace Tk3D {

void paceFrame(uint32_t frameMs, IFrameClock& clock)
{
    if (frameMs <= 5)
        clock.sleep(10 - frameMs);
    clock.sleep(20);
}

} // namespace Tk3D
