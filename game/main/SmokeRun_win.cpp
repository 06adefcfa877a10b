#include "game/main/SmokeRun_win.h"

#include <d3dx9.h>

#include <cstdlib>
#include <string>

#include "engine/app/Application_win.h"
#include "engine/core/ComPtr.h"

namespace Tk3D {

namespace {

const char* smokeDir()
{
    const char* dir = std::getenv("POOL_SMOKE_DIR");
    return (dir && *dir) ? dir : nullptr;
}

int framesBeforeClose()
{
    const char* text = std::getenv("POOL_SMOKE_FRAMES");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 30;
}

// Saves what the back buffer holds now as a bitmap file.
void saveBackBuffer(IDirect3DDevice9* device, const std::string& path)
{
    ComPtr<IDirect3DSurface9> back, copy;
    D3DSURFACE_DESC desc{};
    if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.put())) || FAILED(back->GetDesc(&desc)) ||
        FAILED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, copy.put(),
                                                   nullptr)) ||
        FAILED(device->GetRenderTargetData(back.get(), copy.get())))
        return;
    D3DXSaveSurfaceToFileA(path.c_str(), D3DXIFF_BMP, copy.get(), nullptr, nullptr);
}

} // namespace

bool isSmokeRun()
{
    return smokeDir() != nullptr;
}

void startSmokeRun(CApplication& app)
{
    const std::string dir = smokeDir();
    const int closeAfter = framesBeforeClose();
    app.beforePresent = [&app, dir, closeAfter, frames = 0, loadingSaved = false](IDirect3DDevice9* device,
                                                                                  const char* what) mutable {
        if (std::string(what) == "loading") {
            if (!loadingSaved)
                saveBackBuffer(device, dir + "\\loading.bmp");
            loadingSaved = true;
            return;
        }
        if (++frames == closeAfter) {
            saveBackBuffer(device, dir + "\\frame.bmp");
            PostMessageA(app.mainWindow(), WM_CLOSE, 0, 0);
        }
    };
}

} // namespace Tk3D
