// The display's real keyboard and mouse in Wine tests: a window brought to the front, its messages
// pumped, and X events sent with the host's xdotool (a Unix program, which Wine starts directly).
// The events reach the window in front asynchronously; tests read frames until they see them.
// Tests that use it take CTest's RESOURCE_LOCK x_screen.
//
//   Testing::focusWindow(window);
//   Testing::sendXEvents("keydown s");      // false (with the reason in `error`) when not started
#pragma once

#include <windows.h>

#include <string>

#include "tests/support/Eventually.h"

namespace Tk3D::Testing {

inline void pumpWindowMessages()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// Brings the window to the front, where the display's key and mouse events go (other test
// programs may open windows on the same display meanwhile): asks at least five times, then until
// it is in front; false when it never comes (Testing::kHungWaitLimit).
inline bool focusWindow(HWND window)
{
    int asked = 0;
    return eventually([&] {
        SetForegroundWindow(window);
        SetActiveWindow(window);
        SetFocus(window);
        pumpWindowMessages();
        Sleep(10);
        return ++asked >= 5 && GetForegroundWindow() == window;
    });
}

// Starts "/usr/bin/xdotool <arguments>"; false, with the reason in `error`, when it cannot start.
inline bool sendXEvents(const std::string& arguments, std::string& error)
{
    std::string commandLine = "/usr/bin/xdotool " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        error = commandLine + ": error " + std::to_string(GetLastError()) + " (is xdotool installed?)";
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

} // namespace Tk3D::Testing
