// Window, device and main loop of the application frame.
#include "engine/app/Application_win.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/app/DeviceCursor_win.h"
#include "engine/app/ErrorLog_win.h"
#include "engine/app/ErrorTexts.h"
#include "engine/device/Device_win.h"
#include "engine/device/DirectXException_win.h"
#include "engine/frame/EngineFrame.h"
#include "engine/frame/Frame_win.h"
#include "engine/sound/SoundSystem_win.h"
#include "engine/video/VideoTools_win.h"

namespace Tk3D {

namespace {

// Registration and both window creations must use the same name.
const char* const kWindowClass = "D3D Window";
// The kind of the error log's lines of a failed window or device creation.
const char* const kCreateKind = "CApplication::createWindowAndDevice";
// WS_VISIBLE is absent: the window appears when setupWindowAndCursor() places it. WS_THICKFRAME
// lets the user resize it, which windowProc answers at the end of the drag.
const DWORD kWindowedStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;

// A window class needs a plain function, so this one forwards to the single application object.
// Messages already arrive during CreateWindowExA, before m_window is set, so the handle is passed
// along.
LRESULT CALLBACK windowProcEntry(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return application().windowProc(hwnd, msg, wParam, lParam);
}

} // namespace

CApplication& application()
{
    static CApplication app;
    return app;
}

CApplication::CApplication() = default;

CApplication::~CApplication() = default;

// Cuts the text to fit the buffer including its terminator, and treats null as empty. Only the
// buffer changes: a window that already exists keeps its caption.
void CApplication::setWindowTitle(const char* text)
{
    lstrcpynA(m_title, text ? text : "", sizeof m_title);
}

// Turns the HRESULT into 0 or −1. A failure of CreateDevice does not come back this way but as an
// exception from initialize3DEnvironment().
int CApplication::create(HCURSOR cursor)
{
    if (!cursor)
        cursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    return SUCCEEDED(createWindowAndDevice(nullptr, nullptr, cursor)) ? 0 : -1;
}

// Builds in order of dependence: Direct3D, the device list that decides between window and full
// screen, the window, sound, and last the device. Members are first put back to their empty state.
HRESULT CApplication::createWindowAndDevice(HINSTANCE instance, HICON icon, HCURSOR cursor)
{
    m_frameTimes = CFrameTimeWindow();
    m_adapters.clear();
    m_currentAdapter = 0;
    m_d3d.reset();
    m_device.reset();
    m_window = nullptr;
    m_focusWindow = nullptr;
    m_active = m_ready = false;
    m_useDepthBuffer = true;

    m_d3d = ComPtr<IDirect3D9>::attach(Direct3DCreate9(D3D_SDK_VERSION));
    if (!m_d3d) {
        // The box may not show (a display that Wine cannot give a GL context has no desktop
        // either): the log names the call.
        appendErrorLogLine(kCreateKind, "Direct3DCreate9 failed");
        return reportError(static_cast<HRESULT>(kAppErrNoDirect3D));
    }

    HRESULT hr = buildDeviceList();
    if (FAILED(hr)) {
        m_d3d.reset();
        return reportError(hr);
    }

    if (!m_window) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = windowProcEntry;
        wc.hInstance = instance;
        wc.hIcon = icon;
        wc.hCursor = cursor;
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        wc.lpszClassName = kWindowClass;
        RegisterClassA(&wc);
        if (m_windowed) {
            // The window has no menu: its outer size gives a client area of exactly the settings' size.
            RECT rc{0, 0, static_cast<LONG>(settings.width), static_cast<LONG>(settings.height)};
            // The rectangle grows outwards, so left and top turn negative; the outer size is
            // therefore right − left and bottom − top, not right and bottom.
            AdjustWindowRectEx(&rc, kWindowedStyle, FALSE, 0);
            m_window = CreateWindowExA(0, kWindowClass, m_title, kWindowedStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                       rc.right - rc.left, rc.bottom - rc.top, nullptr, nullptr, instance, nullptr);
        } else {
            // For a popup window CW_USEDEFAULT as position means 0, 0, so this one covers the
            // primary desktop from its corner.
            RECT desktop{};
            GetWindowRect(GetDesktopWindow(), &desktop);
            m_window = CreateWindowExA(0, kWindowClass, m_title, WS_POPUP | WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                                       desktop.right - desktop.left, desktop.bottom - desktop.top, nullptr, nullptr,
                                       instance, nullptr);
        }
    }
    if (!m_window) {
        // Fetched before anything else is called, as later calls may overwrite the thread's last
        // error.
        const DWORD error = GetLastError();
        appendErrorLogLine(kCreateKind, "CreateWindowExA failed (error " + std::to_string(error) + ")");
        m_d3d.reset();
        // Error 0 would convert to S_OK and make the failure look like success, hence E_FAIL.
        return reportError(error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL);
    }
    if (!m_focusWindow)
        m_focusWindow = m_window;

    // The style is put back by initialize3DEnvironment() in windowed mode, and the client
    // rectangle gives the back buffer its size, so both must be read before that call.
    m_windowedStyle = static_cast<DWORD>(GetWindowLongA(m_window, GWL_STYLE));
    GetWindowRect(m_window, &m_windowRect);
    GetClientRect(m_window, &m_clientRect);

    // Needs the window, which DirectSound asks for when the cooperative level is set.
    applyAudioSettings();

    hr = initialize3DEnvironment();
    if (FAILED(hr)) {
        m_d3d.reset();
        return reportError(hr);
    }
    m_timer.start();
    m_ready = true;
    return S_OK;
}

// Works from the current selection in the device list, so buildDeviceList() must have succeeded;
// an index outside the lists throws. In windowed mode m_clientRect must be up to date too.
void CApplication::buildPresentParameters()
{
    const D3DAdapterInfo& adapter = m_adapters.at(m_currentAdapter);
    const D3DDeviceInfo& dev = adapter.devices.at(adapter.currentDevice);
    const D3DModeInfo& mode = dev.modes.at(dev.currentMode);

    m_present = {};
    m_present.Windowed = dev.windowed;
    m_present.BackBufferCount = settings.vsyncType == 2 ? 2 : 1;
    DWORD quality = 0;
    if (settings.antiAliasing >= 1 &&
        m_d3d->CheckDeviceMultiSampleType(m_currentAdapter, dev.deviceType, mode.format, dev.windowed,
                                          D3DMULTISAMPLE_NONMASKABLE, &quality) == S_OK &&
        quality > 0) {
        m_present.MultiSampleType = D3DMULTISAMPLE_NONMASKABLE;
        // CheckDeviceMultiSampleType returns the number of levels, and valid ones run from 0 to
        // that number − 1. A setting of 4 with 3 levels available gives min(4, 3) − 1 = 2; a
        // setting of 1 gives 0.
        m_present.MultiSampleQuality = std::min<DWORD>(static_cast<DWORD>(settings.antiAliasing), quality) - 1;
    }
    m_present.PresentationInterval = settings.vsyncType == 1 ? D3DPRESENT_INTERVAL_IMMEDIATE : D3DPRESENT_INTERVAL_ONE;
    // Direct3D 9 allows multisampling only with this swap effect.
    m_present.SwapEffect = D3DSWAPEFFECT_DISCARD;
    m_present.hDeviceWindow = m_window;
    m_present.EnableAutoDepthStencil = m_useDepthBuffer;
    m_present.AutoDepthStencilFormat = mode.depthStencilFormat;
    if (dev.windowed) {
        // Matching the client area avoids stretching at Present, and the format follows the
        // desktop, which the window shares with other programs.
        m_present.BackBufferWidth = static_cast<UINT>(m_clientRect.right - m_clientRect.left);
        m_present.BackBufferHeight = static_cast<UINT>(m_clientRect.bottom - m_clientRect.top);
        m_present.BackBufferFormat = adapter.desktopMode.Format;
    } else {
        m_present.BackBufferWidth = mode.width;
        m_present.BackBufferHeight = mode.height;
        m_present.BackBufferFormat = mode.format;
    }
}

HRESULT CApplication::initialize3DEnvironment()
{
    const D3DAdapterInfo& adapter = m_adapters.at(m_currentAdapter);
    const D3DDeviceInfo& dev = adapter.devices.at(adapter.currentDevice);
    const D3DModeInfo& mode = dev.modes.at(dev.currentMode);

    SetWindowLongA(m_window, GWL_STYLE,
                   static_cast<LONG>(m_windowed ? m_windowedStyle : (WS_POPUP | WS_VISIBLE | WS_SYSMENU)));
    buildPresentParameters();
    // CreateDevice may change the structure, so it works on a copy that is kept only after
    // success.
    D3DPRESENT_PARAMETERS params = m_present;
    const HRESULT hr = m_d3d->CreateDevice(m_currentAdapter, dev.deviceType, m_focusWindow, mode.behavior, &params,
                                           m_device.put());
    if (FAILED(hr))
        throw CDirectX_Exception(hr, "IDirect3D9::CreateDevice");
    m_present = params;
    m_videoTools = new JVideoTools(m_device.get());

    setupWindowAndCursor();
    resetLoadingScreen();
    // The engine receives the device only once the window, cursor and loading screen are set up.
    setDevice(m_device.get());
    setDeviceRestored(true);
    m_active = true;
    return S_OK;
}

void CApplication::readBackBufferDesc()
{
    // Cleared first, so that a failed query leaves a size of 0 and not that of an earlier buffer.
    m_backBuffer = {};
    ComPtr<IDirect3DSurface9> back;
    if (SUCCEEDED(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.put())) && back)
        back->GetDesc(&m_backBuffer);
}

HCURSOR CApplication::classCursor() const
{
    return reinterpret_cast<HCURSOR>(GetClassLongPtrA(m_window, GCLP_HCURSOR));
}

void CApplication::setDeviceCursorFromClass()
{
    // Removes the Windows cursor so that it does not show beside the device's own. The image is
    // set before ShowCursor makes it visible.
    SetCursor(nullptr);
    setDeviceCursor(m_device.get(), classCursor());
    m_device->ShowCursor(m_cursorVisible);
}

void CApplication::setupWindowAndCursor()
{
    if (m_windowed) {
        // Puts the window back at its remembered place, takes it out of the topmost group and
        // makes it visible.
        SetWindowPos(m_window, HWND_NOTOPMOST, m_windowRect.left, m_windowRect.top,
                     m_windowRect.right - m_windowRect.left, m_windowRect.bottom - m_windowRect.top, SWP_SHOWWINDOW);
    } else {
        setDeviceCursorFromClass();
    }
    // Full screen too: the pointer position is scaled by the back buffer's size.
    readBackBufferDesc();
}

int CApplication::run()
{
    MSG msg{};
    // Gives the loop a first message to test without taking it from the queue.
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    while (msg.message != WM_QUIT) {
        // An active program polls and draws a frame whenever the queue is empty; an inactive one
        // sleeps in GetMessageA. That call returns 0 for WM_QUIT, which still counts as received,
        // so the loop condition sees it and ends.
        const bool got = m_active ? PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) != 0
                                  : GetMessageA(&msg, nullptr, 0, 0) >= 0;
        if (got) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        } else if (m_ready) {
            const HRESULT hr = render3DEnvironment();
            if (FAILED(hr)) {
                // A frame that cannot go on (a failed reset, a broken device) is reported, not just closed.
                appendErrorLogLine("CApplication::render3DEnvironment", directXErrorName(hr));
                reportError(static_cast<HRESULT>(kAppErrResetFailed));
            }
        }
    }
    // The device goes before the Direct3D object that created it, and the sound system is then
    // left without a DirectSound object.
    cleanup();
    m_d3d.reset();
    initSoundSystem(nullptr, m_window, 1, 2, 22050, 16);
    return static_cast<int>(msg.wParam);
}

// Combines the pointer's present state with the presses, releases and wheel turns that windowProc
// stored in m_pointer since the previous frame.
void CApplication::sampleInput()
{
    POINT cursor{};
    GetCursorPos(&cursor);
    ScreenToClient(m_window, &cursor);
    CPointerSampler::Sample s{};
    s.cursorX = cursor.x;
    s.cursorY = cursor.y;
    s.width = m_backBuffer.Width;
    s.height = m_backBuffer.Height;
    // The high bit says that the button is down at this moment; the other bits are ignored.
    s.left = (GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0;
    s.right = (GetAsyncKeyState(VK_RBUTTON) & 0x8000) != 0;
    s.middle = (GetAsyncKeyState(VK_MBUTTON) & 0x8000) != 0;
    pointerInput().current = m_pointer.take(s);
    screenSize() = {m_backBuffer.Width, m_backBuffer.Height}; // what UI scenes are laid out in
}

HRESULT CApplication::render3DEnvironment()
{
    HRESULT hr = m_device->TestCooperativeLevel();
    // A lost device cannot be reset yet. The frame is skipped as a success, so that run() keeps
    // trying.
    if (hr == D3DERR_DEVICELOST)
        return S_OK;
    if (hr == D3DERR_DEVICENOTRESET) {
        if (m_windowed) {
            D3DAdapterInfo& adapter = m_adapters.at(m_currentAdapter);
            // The desktop's format may have changed while the device was lost, and a windowed back
            // buffer follows it.
            m_d3d->GetAdapterDisplayMode(m_currentAdapter, &adapter.desktopMode);
            m_present.BackBufferFormat = adapter.desktopMode.Format;
        }
        return resetDevice();
    }
    if (FAILED(hr))
        return hr;

    // The order matters: time and input are sampled first, then the engine moves, then it draws.
    // The frame time is scaled by 1000 and rounded, so 0.0167 becomes 17.
    m_frameTimes.add(m_timer.elapsed());
    sampleInput();
    engineFrameMove(static_cast<uint32_t>(std::lround(m_frameTimes.frameTime() * 1000.0)));
    // Cleared right after the move, so a typed character is not offered to the next frame again.
    typedCharacters().clear();
    // Moving the engine may have led to cleanup(), which takes the device away; drawing must then
    // be left out.
    if (!getDevice())
        return S_OK;
    engineRender();
    // Set only after drawing, so that moving and drawing compare the same pair of samples.
    pointerInput().previous = pointerInput().current;
    if (beforePresent)
        beforePresent(m_device.get(), "frame");
    // The result is not needed: a device lost here is noticed by TestCooperativeLevel at the start
    // of the next frame.
    m_device->Present(nullptr, nullptr, nullptr, nullptr);
    return S_OK;
}

// Resets with m_present as the caller prepared it. Until success the device stays marked as not
// restored, and on failure m_present is not overwritten with what Reset left in the copy.
HRESULT CApplication::resetDevice()
{
    setDeviceRestored(false);
    D3DPRESENT_PARAMETERS params = m_present;
    const HRESULT hr = m_device->Reset(&params);
    if (hr == D3DERR_DEVICELOST)
        return S_OK; // lost again before the reset: frames stay skipped until it can be reset
    if (FAILED(hr))
        return hr;
    m_present = params;
    readBackBufferDesc();
    if (!m_windowed)
        setDeviceCursorFromClass();
    setDeviceRestored(true);
    return S_OK;
}

// Leaves m_d3d alone, so that a new device can be created afterwards. A second call finds no
// device and only clears the flags. The video tools, the splash surface and the engine's reference
// must go first, or the final release would not reach zero.
void CApplication::cleanup()
{
    m_active = m_ready = false;
    if (!m_device)
        return;
    m_videoTools.reset();
    releaseSplashSurface();
    setDevice(nullptr);
    // The engine has dropped its reference: this release must destroy the device.
    if (const ULONG left = m_device.detach()->Release())
        appendErrorLogLine("CApplication::cleanup",
                           "A D3D object has a non-zero reference count (" + std::to_string(left) + " left)");
}

// Full screen switches the device's cursor. In a window the change shows at once through
// SetCursor, and the WM_SETCURSOR handling keeps it so on later mouse moves.
void CApplication::showCursor(bool show)
{
    if (show == m_cursorVisible)
        return;
    m_cursorVisible = show;
    if (!m_windowed) {
        if (m_device) {
            SetCursor(nullptr);
            m_device->ShowCursor(show);
        }
    } else {
        SetCursor(show ? classCursor() : nullptr);
    }
}

// Shows the box first, then closes the window. SendMessageA returns only after WM_CLOSE has been
// handled, so m_window is null afterwards and the program is set to quit. The code is handed back
// unchanged so that callers can return it directly.
HRESULT CApplication::reportError(HRESULT hr)
{
    if (errorBoxes)
        MessageBoxA(nullptr, fatalErrorText(static_cast<uint32_t>(hr)).c_str(), m_title, MB_ICONERROR);
    if (m_window)
        SendMessageA(m_window, WM_CLOSE, 0, 0);
    return hr;
}

} // namespace Tk3D
