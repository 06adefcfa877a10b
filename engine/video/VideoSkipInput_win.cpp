/*
 * Answers the wait step's questions about user input with Win32 calls, through one stateless
 * object shared by its callers.
 */
#include "engine/video/VideoSkipInput_win.h"

#include <windows.h>

namespace Tk3D {

namespace {

class CWindowSkipInput final : public IVideoSkipInput {
public:
    bool endMessageWaiting() override
    {
        MSG msg;
        return PeekMessageW(&msg, nullptr, WM_KILLFOCUS, WM_KILLFOCUS, PM_NOREMOVE) ||
               PeekMessageW(&msg, nullptr, WM_SYSKEYDOWN, WM_SYSKEYDOWN, PM_NOREMOVE);
    }
    bool skipKeyDown() override
    {
        // Bit 0x8000 means the key is down now; the mask drops the low bit, which tells of an
        // earlier press.
        return ((GetAsyncKeyState(VK_SPACE) | GetAsyncKeyState(VK_ESCAPE) | GetAsyncKeyState(VK_LBUTTON)) & 0x8000) !=
               0;
    }
    void sleep(uint32_t ms) override { Sleep(ms); }
};

} // namespace

IVideoSkipInput& windowSkipInput()
{
    static CWindowSkipInput input;
    return input;
}

} // namespace Tk3D
