// The usable full-screen modes of every adapter, grouped by device type, and the choice of
// adapter, device and mode from the settings.
#pragma once

#include <d3d9.h>

#include <vector>

#include "engine/app/AppSettings.h"

namespace Tk3D {

struct D3DModeInfo {
    UINT width = 0;
    UINT height = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    DWORD behavior = 0; // D3DCREATE_ vertex-processing flags
    D3DFORMAT depthStencilFormat = D3DFMT_UNKNOWN;
};

struct D3DDeviceInfo {
    D3DDEVTYPE deviceType = D3DDEVTYPE_HAL;
    D3DCAPS9 caps{};
    const char* description = "";   // "HAL" or "REF"
    BOOL canDoWindowed = FALSE;     // the desktop format is usable
    std::vector<D3DModeInfo> modes; // sorted: format descending, width, height
    UINT currentMode = 0;
    BOOL windowed = FALSE;
    D3DMULTISAMPLE_TYPE multiSampleType = D3DMULTISAMPLE_NONE;
};

struct D3DAdapterInfo {
    D3DADAPTER_IDENTIFIER9 identifier{};
    D3DDISPLAYMODE desktopMode{};
    std::vector<D3DDeviceInfo> devices;
    UINT currentDevice = 0;
};

using AdapterTable = std::vector<D3DAdapterInfo>;

// Fills the table with every adapter that has a usable device type (the table grows as needed).
// With a null Direct3D object one is created for the call; 0 when that fails.
UINT enumerateDisplayModes(AdapterTable& table, IDirect3D9* d3d);

// Bits per pixel that the settings' third FullscreenMode number names for a format.
UINT bitsPerPixel(D3DFORMAT format);

// Selects adapter, device and mode from the settings and returns the adapter index. A request that
// no mode matches selects the adapter's desktop mode when the device has it. Needs a non-empty table.
UINT selectDisplayMode(AdapterTable& table, const AppSettings& settings);

} // namespace Tk3D
