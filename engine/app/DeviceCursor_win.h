// Gives a Direct3D device the image and hot spot of a Windows cursor (its own cursor for full
// screen, where the Windows cursor is hidden).
#pragma once

#include <windows.h>
#include <d3d9.h>

#include <cstdint>
#include <vector>

namespace Tk3D {

// The cursor as A8R8G8B8 pixels, top row first.
struct CursorImage {
    uint32_t width = 0, height = 0;
    uint32_t hotX = 0, hotY = 0;
    std::vector<uint32_t> pixels;
};

// Reads a cursor's image; false when the cursor cannot be read.
bool readCursorImage(HCURSOR cursor, CursorImage& out);

// Sets the device cursor from a Windows cursor; the device's result, or E_FAIL when the cursor
// cannot be read.
HRESULT setDeviceCursor(IDirect3DDevice9* device, HCURSOR cursor);

} // namespace Tk3D
