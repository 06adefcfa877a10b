/*
 * Runs the given body in one try block and turns a standard exception or a COM error into a log
 * line, an optional box and exit code 1. In report the log line comes first, so a record is there
 * before the window is touched. The full-screen window goes next, because the box would open
 * behind it.
 */
#include "game/main/GuardedRun_win.h"

#include <windows.h>

#include <comdef.h>

#include <cstdio>
#include <exception>

#include "engine/app/Application_win.h"
#include "engine/app/ErrorLog_win.h"
#include "engine/core/ClassName.h"
#include "engine/device/Device_win.h"

namespace Tk3D {

namespace {

// A full-screen window would hide the error box.
void destroyFullScreenWindow()
{
    CApplication& app = application();
    if (getDevice() && !app.settings.windowed && app.mainWindow())
        DestroyWindow(app.mainWindow());
}

void report(const std::string& typeName, const std::string& message, bool showErrorBox)
{
    appendErrorLogLine(typeName, message);
    destroyFullScreenWindow();
    // An attached debugger gets no box; it still receives the text through the debug output below.
    if (showErrorBox && !IsDebuggerPresent()) {
        const std::string text = typeName + "\r\n" + message + "\r\n\r\nDo you wish to debug?";
        if (MessageBoxA(nullptr, text.c_str(), "Unhandled Exception!", MB_YESNO | MB_ICONERROR) == IDYES)
            DebugBreak();
    }
    OutputDebugStringA(typeName.c_str());
    OutputDebugStringA("\r\n");
    OutputDebugStringA(message.c_str());
    OutputDebugStringA("\r\n");
}

std::string comErrorText(const _com_error& e)
{
    char code[16];
    // The cast makes the signed HRESULT print as eight hex digits: E_FAIL gives "0x80004005", ten
    // characters that fit the buffer.
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(e.Error()));
    std::string text = code;
    if (const wchar_t* wide = e.ErrorMessage()) {
        char narrow[512] = "";
        WideCharToMultiByte(CP_ACP, 0, wide, -1, narrow, sizeof narrow, nullptr, nullptr);
        if (*narrow)
            text += std::string(" ") + narrow;
    }
    return text;
}

} // namespace

int runGuarded(const std::function<int()>& body, bool showErrorBox)
{
    try {
        return body();
    } catch (const std::exception& e) {
        // _com_error does not derive from std::exception, so it needs its own handler.
        report(classNameOf(e), e.what(), showErrorBox);
    } catch (const _com_error& e) {
        report("_com_error", comErrorText(e), showErrorBox);
    } catch (...) {
        destroyFullScreenWindow();
        throw;
    }
    return 1;
}

} // namespace Tk3D
