/*
 * Implements IFrameClock with timeGetTime and Sleep, and shares one static instance, created on
 * the first call of systemFrameClock.
 */
#include "game/update/FrameClock_win.h"

#include <windows.h>

#include <mmsystem.h>

namespace Tk3D {

namespace {

class CSystemFrameClock final : public IFrameClock {
public:
    uint32_t milliseconds() override { return timeGetTime(); }
    void sleep(uint32_t ms) override { Sleep(ms); }
};

} // namespace

IFrameClock& systemFrameClock()
{
    static CSystemFrameClock clock;
    return clock;
}

} // namespace Tk3D
