// The window procedure of the application frame.
#include "engine/app/Application_win.h"

#include <windowsx.h>

#include "engine/app/ErrorLog_win.h"
#include "engine/app/ErrorTexts.h"
#include "engine/device/DirectXException_win.h"

namespace Tk3D {

// Messages that leave the switch by break still get the default handling; a return inside it
// replaces that handling.
LRESULT CApplication::windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_SIZE:
        // While this is false, run() waits for messages instead of drawing frames.
        m_active = !(wParam == SIZE_MINIMIZED || wParam == SIZE_MAXHIDE);
        break;
    case WM_PAINT:
        // While frames are paused, for example in a menu loop, the last picture is shown again.
        // The default handling afterwards validates the area, without which WM_PAINT would keep
        // coming.
        if (m_device && !m_ready && m_windowed)
            m_device->Present(nullptr, nullptr, nullptr, nullptr);
        break;
    case WM_ERASEBKGND:
        // Once a device draws into the window, its pictures (the loading screen, then the frames)
        // cover the whole client area: erasing it with the class's black brush first would show
        // a black window until the next frame is presented.
        if (m_device)
            return 1;
        break;
    case WM_CLOSE:
        if (onCloseRequest)
            onCloseRequest();
        if (HMENU menu = GetMenu(hwnd))
            DestroyMenu(menu);
        DestroyWindow(hwnd);
        PostQuitMessage(0);
        // Stops reportError() from sending another close message to a destroyed window. Returning
        // 0 keeps the default handling from destroying it a second time.
        m_window = nullptr;
        return 0;
    case WM_SETCURSOR:
        if (m_active && m_ready) {
            // Full screen uses the device's cursor, so the Windows one is removed. TRUE ends the
            // processing; otherwise the default handling would bring the class cursor back. A
            // visible cursor in a window is left to that default.
            if (!m_windowed) {
                SetCursor(nullptr);
                if (m_cursorVisible && m_device)
                    m_device->ShowCursor(TRUE);
                return TRUE;
            }
            if (!m_cursorVisible) {
                SetCursor(nullptr);
                return TRUE;
            }
        }
        break;
    case WM_GETMINMAXINFO:
        reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {100, 100};
        break;
    case WM_NCHITTEST:
        if (!m_windowed)
            return HTCLIENT;
        break;
    case WM_CHAR:
        // Collected here until the next frame has moved the engine, after which
        // render3DEnvironment() empties the list.
        typedCharacters().push_back(static_cast<char>(wParam & 0xFF));
        break;
    case WM_SYSCOMMAND:
        if (!m_windowed) {
            // Windows uses the low four bits of the command itself: dragging the caption sends
            // 0xF012, which only matches SC_MOVE (0xF010) after masking.
            switch (wParam & 0xFFF0) {
            case SC_MOVE:
            case SC_SIZE:
            case SC_MAXIMIZE:
            case SC_KEYMENU:
            case SC_MONITORPOWER:
                return 1;
            }
        }
        break;
    case WM_MOUSEMOVE:
        if (m_active && m_ready && m_device) {
            POINT p{};
            GetCursorPos(&p);
            ScreenToClient(hwnd, &p);
            m_device->SetCursorPosition(p.x, p.y, 0);
        }
        break;
    // Each press and release where it happened (client coordinates), for the frames to see in turn.
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
        const MouseButton button = msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP   ? MouseButton::Left
                                   : msg == WM_RBUTTONDOWN || msg == WM_RBUTTONUP ? MouseButton::Right
                                                                                  : MouseButton::Middle;
        // The macros keep the sign, so a position 5 pixels left of the client area arrives as −5;
        // LOWORD would give 65531.
        if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN)
            m_pointer.buttonDown(button, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        else
            m_pointer.buttonUp(button, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        break;
    }
    case WM_MOUSEWHEEL:
        m_pointer.addWheel(GET_WHEEL_DELTA_WPARAM(wParam));
        break;
    case WM_ENTERMENULOOP:
        // Menu loops are counted because they can nest: frames and the timer resume only when the
        // outermost one has ended.
        m_menuDepth += 1;
        m_ready = false;
        if (m_menuDepth == 1)
            m_timer.stop();
        break;
    case WM_EXITMENULOOP:
        m_menuDepth -= 1;
        m_ready = m_menuDepth == 0;
        if (m_menuDepth == 0)
            m_timer.start();
        break;
    case WM_POWERBROADCAST:
        // Answering TRUE to the query agrees to the suspension.
        if (wParam == PBT_APMQUERYSUSPEND || wParam == PBT_APMRESUMESUSPEND)
            return TRUE;
        break;
    case WM_ENTERSIZEMOVE:
        // Moving and sizing run in a modal loop inside the default handling, so run() draws no
        // frames until it ends.
        m_timer.stop();
        break;
    case WM_EXITSIZEMOVE:
        m_timer.start();
        if (m_active && m_windowed) {
            const RECT oldClient = m_clientRect;
            GetWindowRect(hwnd, &m_windowRect);
            GetClientRect(hwnd, &m_clientRect);
            const LONG w = m_clientRect.right - m_clientRect.left;
            const LONG h = m_clientRect.bottom - m_clientRect.top;
            // A pure move only updates the stored rectangles. A new size, say 1024 × 768 dragged
            // to 800 × 600, becomes the back buffer's size through a reset, with frames held back
            // meanwhile.
            if (w != oldClient.right - oldClient.left || h != oldClient.bottom - oldClient.top) {
                m_ready = false;
                m_present.BackBufferWidth = static_cast<UINT>(w);
                m_present.BackBufferHeight = static_cast<UINT>(h);
                const HRESULT hr = m_device ? resetDevice() : E_POINTER;
                if (FAILED(hr)) {
                    appendErrorLogLine("CApplication::resetDevice", directXErrorName(hr));
                    reportError(static_cast<HRESULT>(kAppErrResetFailed));
                    // reportError() has closed the window synchronously by now, so hwnd must not
                    // go on to the default handling.
                    return 0;
                }
                m_ready = true;
            }
        }
        break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

} // namespace Tk3D
