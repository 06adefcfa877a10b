// A hidden window with a real Direct3D 9 device, for the Windows tests of every module.
#pragma once

#include <d3d9.h>

#include <cstdint>
#include <vector>

#include "engine/core/ComPtr.h"

namespace Tk3D::Testing {

class TestDevice {
public:
    // Creates a windowed HAL device with a `width` x `height` X8R8G8B8 back buffer and a D24S8
    // depth buffer, with software vertex processing unless `behaviour` says otherwise. ok() tells
    // whether it worked; creation failures are reported by the caller.
    explicit TestDevice(UINT width = 64, UINT height = 64, DWORD behaviour = D3DCREATE_SOFTWARE_VERTEXPROCESSING);
    ~TestDevice();
    TestDevice(const TestDevice&) = delete;
    TestDevice& operator=(const TestDevice&) = delete;

    bool ok() const { return m_device != nullptr; }
    IDirect3DDevice9* get() const { return m_device.get(); }
    HWND window() const { return m_window; }
    const D3DPRESENT_PARAMETERS& presentParameters() const { return m_params; }

    // Resets the device with its own present parameters (the engine must have dropped its
    // default-pool resources first).
    HRESULT reset();
    // The colour of one pixel of the back buffer, as 0x00RRGGBB.
    uint32_t readBackBufferPixel(UINT x, UINT y);
    // Every pixel of the back buffer, row by row, as 0x00RRGGBB; empty when it cannot be read.
    std::vector<uint32_t> readBackBuffer();
    // Writes the back buffer to a bitmap file (to look at what a test drew).
    bool saveBackBuffer(const char* path);

private:
    // A system-memory copy of the back buffer, or null.
    ComPtr<IDirect3DSurface9> copyBackBuffer();

    HWND m_window = nullptr;
    ComPtr<IDirect3D9> m_d3d;
    ComPtr<IDirect3DDevice9> m_device;
    D3DPRESENT_PARAMETERS m_params{};
};

// Reading 32-bit surfaces and textures back.
// One pixel of a lockable surface as 0x00RRGGBB; 0xDEADBEEF when it cannot be locked.
uint32_t readSurfacePixel(IDirect3DSurface9* surface, UINT x, UINT y);
// Every pixel of a lockable surface, row by row, as 0x00RRGGBB; empty when it cannot be locked.
std::vector<uint32_t> readSurface(IDirect3DSurface9* surface);
// The texels of level 0 of a texture of any pool and format, converted to A8R8G8B8 (alpha kept),
// row by row; empty when they cannot be read.
std::vector<uint32_t> readTextureTexels(IDirect3DTexture9* texture);

// Whether two colours (0x00RRGGBB) differ by at most `tolerance` steps in each channel.
inline bool closeTo(uint32_t a, uint32_t b, int tolerance = 3)
{
    for (int shift = 0; shift < 24; shift += 8) {
        const int x = int((a >> shift) & 0xFF), y = int((b >> shift) & 0xFF);
        if (x - y > tolerance || y - x > tolerance)
            return false;
    }
    return true;
}

// The smallest rectangle (left and top inside, right and bottom outside) that holds every pixel of
// `pixels` (rows of `width`, as readSurface gives them) inside `area` that is close to `colour`;
// an empty rectangle (right at or left of left) when there is none.
RECT inkBounds(const std::vector<uint32_t>& pixels, LONG width, const RECT& area, uint32_t colour, int tolerance);

} // namespace Tk3D::Testing
