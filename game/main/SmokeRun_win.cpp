/*
 * Hooks the application's beforePresent callback, counts the frames it reports and, at the chosen
 * one, writes the picture and the program's state into the folder named by the environment. The
 * same hook then ends the run by posting WM_CLOSE to the main window. Its counters and flags live
 * inside the lambda, so each hook keeps its own progress from call to call.
 */
#include "game/main/SmokeRun_win.h"

#include <d3dx9.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/app/Application_win.h"
#include "engine/core/ComPtr.h"
#include "engine/device/Device_win.h"
#include "game/input/Actions.h"
#include "game/pool/World.h"
#include "game/world/Settings.h"

namespace Tk3D {

namespace {

const char* smokeDir()
{
    const char* dir = std::getenv("POOL_SMOKE_DIR");
    // An empty variable counts as unset.
    return (dir && *dir) ? dir : nullptr;
}

int framesBeforeClose()
{
    const char* text = std::getenv("POOL_SMOKE_FRAMES");
    // atoi gives 0 for text that is not a number, so "abc", "0" and "-5" all fall back to 30,
    // while "5" gives 5.
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 30;
}

// Saves what the back buffer holds now as a bitmap file.
void saveBackBuffer(IDirect3DDevice9* device, const std::string& path)
{
    ComPtr<IDirect3DSurface9> back, copy;
    D3DSURFACE_DESC desc{};
    // GetRenderTargetData copies only into a system-memory surface of the same size and format, so
    // the copy is made from the back buffer's own description. A failed step leaves no file.
    if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.put())) || FAILED(back->GetDesc(&desc)) ||
        FAILED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, copy.put(),
                                                   nullptr)) ||
        FAILED(device->GetRenderTargetData(back.get(), copy.get())))
        return;
    D3DXSaveSurfaceToFileA(path.c_str(), D3DXIFF_BMP, copy.get(), nullptr, nullptr);
}

// Where the window's client area is on the screen, as "left top width height".
void writeClientArea(HWND window, const std::string& path)
{
    RECT client{};
    GetClientRect(window, &client);
    // A client rectangle starts at 0,0, so only its size is useful here; the position comes from
    // mapping that corner to the screen.
    POINT corner{0, 0};
    ClientToScreen(window, &corner);
    if (FILE* f = std::fopen(path.c_str(), "w")) {
        std::fprintf(f, "%ld %ld %ld %ld\n", corner.x, corner.y, client.right - client.left,
                     client.bottom - client.top);
        std::fclose(f);
    }
}

void writeTitle(HWND window, const std::string& path)
{
    char title[260] = "";
    GetWindowTextA(window, title, sizeof title);
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fputs(title, f);
        std::fclose(f);
    }
}

// The settings as the world, the action map and the frame hold them now, in the settings file's form.
void writeWorldSettings(const CApplication& app, const std::string& path)
{
    const TextureSettings& engine = textureSettings();
    const EngineTextureConfig textures{engine.autoGenMipMaps, engine.compression, engine.resDegradation};
    const std::string text = formatSettings(JWorld::instance(), actionMapState(), app.settings, textures);
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

} // namespace

bool isSmokeRun()
{
    return smokeDir() != nullptr;
}

void startSmokeRun(CApplication& app)
{
    // Call only when isSmokeRun() is true: a std::string cannot be made from a null pointer.
    const std::string dir = smokeDir();
    const int closeAfter = framesBeforeClose();
    const bool hold = std::getenv("POOL_SMOKE_HOLD") != nullptr;
    app.errorBoxes = false;
    app.beforePresent = [&app, dir, closeAfter, hold, frames = 0, loadingSaved = false,
                         closing = false](IDirect3DDevice9* device, const char* what) mutable {
        // Loading screens return before the counter, so they do not use up frames; only the first
        // one is saved.
        if (std::string(what) == "loading") {
            if (!loadingSaved)
                saveBackBuffer(device, dir + "\\loading.bmp");
            loadingSaved = true;
            return;
        }
        // Equality makes this happen once. With 3, frames 1 and 2 return below and frame 3 writes
        // the files.
        if (++frames == closeAfter) {
            saveBackBuffer(device, dir + "\\frame.bmp");
            writeWorldSettings(app, dir + "\\settings.txt");
            writeTitle(app.mainWindow(), dir + "\\title.txt");
            writeClientArea(app.mainWindow(), dir + "\\window.txt"); // last: the others are there
        }
        // Frames may still come between the posted WM_CLOSE and its handling; the flag stops a
        // second post.
        if (frames < closeAfter || closing)
            return;
        if (!hold || GetFileAttributesA((dir + "\\close").c_str()) != INVALID_FILE_ATTRIBUTES) {
            closing = true;
            // Cleared here and not at the start, because playGame sets the handler after
            // startSmokeRun.
            app.onCloseRequest = nullptr; // the check's own close leaves the settings file as it was
            PostMessageA(app.mainWindow(), WM_CLOSE, 0, 0);
        }
    };
}

} // namespace Tk3D
