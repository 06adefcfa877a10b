// The application frame: the program's one window and its Direct3D device, the settings block,
// the message loop that renders a frame whenever no message waits, and the loading screen.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include <functional>
#include <string>

#include "engine/app/AppSettings.h"
#include "engine/app/DisplayModes_win.h"
#include "engine/app/FrameTimer.h"
#include "engine/app/FrameTimes.h"
#include "engine/app/PointerInput.h"
#include "engine/app/SplashDescription.h"
#include "engine/app/TypedCharacters.h"
#include "engine/core/ComPtr.h"
#include "engine/resource/MappedMemory_win.h"

namespace Tk3D {

class CStructuredDataText;
class JVideoTools;

class CApplication {
public:
    CApplication();
    ~CApplication();
    CApplication(const CApplication&) = delete;
    CApplication& operator=(const CApplication&) = delete;

    // Start-up, in the order the program calls them.
    void loadSplash(const char* folder, const char* name);
    void setSplashImage(JMappedMemory* image);
    void setProgressBarImage(JMappedMemory* image);
    void setLoadingText(const std::string& text);
    void readConfig(CStructuredDataText& reader);
    void setWindowTitle(const char* text);
    // Creates the window and the device: 0 on success, -1 after the error box was shown.
    // A failed device creation leaves as CDirectX_Exception.
    int create(HCURSOR cursor);
    // The message loop; returns WM_QUIT's exit code once the window is closed.
    int run();

    // Settings.
    AppSettings settings;
    HRESULT buildDeviceList();
    void applyAudioSettings();
    void applyVideoSettings(bool recreate, bool redrawLoadingScreen);

    // Frame and device.
    HRESULT createWindowAndDevice(HINSTANCE instance, HICON icon, HCURSOR cursor);
    HRESULT initialize3DEnvironment();
    HRESULT render3DEnvironment();
    HRESULT resetDevice();
    void cleanup();
    void showCursor(bool show);
    // The fatal error box; sends WM_CLOSE to the window; returns hr.
    HRESULT reportError(HRESULT hr);
    // Whether the fatal error boxes show: an unattended run (no one to close them) turns them off,
    // and has only the error log's lines.
    bool errorBoxes = true;
    std::string formatFrameTimes() const { return m_frameTimes.format(); }

    // Loading screen. A reset first plays the pending intro video, if one is named.
    void resetLoadingScreen();
    void drawLoadingScreen();

    // Intro video: the name of the file the next reset of the loading screen plays, once (empty:
    // none, as at start; nothing in the game names one), and the player made with the device.
    void setIntroVideo(const std::string& name) { m_introVideo = name; }
    const std::string& introVideo() const { return m_introVideo; }
    JVideoTools* videoTools() const { return m_videoTools.get(); }

    // What the game reads.
    HWND mainWindow() const { return m_window; }
    bool isWindowed() const { return m_windowed; }
    // The characters typed since the last frame (TypedCharacters.h).
    const std::string& typedText() const { return typedCharacters(); }
    const CFrameTimeWindow& frameTimes() const { return m_frameTimes; }
    const SplashDescription& splash() const { return m_splash; }
    const AdapterTable& adapters() const { return m_adapters; }
    const char* title() const { return m_title; }

    // Diagnostics: called with "loading" or "frame" just before each present of the loading screen
    // or of a frame, while the back buffer holds what is about to be shown.
    std::function<void(IDirect3DDevice9* device, const char* what)> beforePresent;
    // Called when the window is asked to close (WM_CLOSE: its close box, a close message sent by
    // another program, the error box), before it is destroyed and the loop told to end.
    std::function<void()> onCloseRequest;

    LRESULT windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

private:
    void buildPresentParameters();
    void setupWindowAndCursor();
    void setDeviceCursorFromClass();
    void readBackBufferDesc();
    void sampleInput();
    void releaseSplashSurface();
    HCURSOR classCursor() const;

    HWND m_window = nullptr;
    HWND m_focusWindow = nullptr;
    DWORD m_windowedStyle = 0;
    RECT m_windowRect{};
    RECT m_clientRect{};
    char m_title[260] = "D3D8 Application";
    ComPtr<IDirect3D9> m_d3d;
    AdapterTable m_adapters;
    UINT m_currentAdapter = 0;
    bool m_windowed = false;
    ComPtr<IDirect3DDevice9> m_device;
    JPtr<JVideoTools> m_videoTools;
    D3DPRESENT_PARAMETERS m_present{};
    D3DSURFACE_DESC m_backBuffer{};
    bool m_active = false;
    bool m_ready = false;
    bool m_cursorVisible = false;
    bool m_useDepthBuffer = true;
    CFrameTimer m_timer;
    CFrameTimeWindow m_frameTimes;
    CPointerSampler m_pointer;
    int32_t m_menuDepth = 0;

    // Loading screen.
    SplashDescription m_splash;
    JPtr<JMappedMemory> m_splashImage;
    JPtr<JMappedMemory> m_progressBarImage;
    ComPtr<IDirect3DSurface9> m_splashSurface;
    RECT m_splashRect{};
    int32_t m_progress = 0;
    std::string m_introVideo;
};

// The one application frame.
CApplication& application();

} // namespace Tk3D
