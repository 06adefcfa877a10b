/*
 * Puts a Direct3D 9 device on a window that is not shown and reads what was drawn back into
 * ordinary memory. Reads of the back buffer first go through a system-memory copy, then through
 * the surface readers, which clear the top byte so that pixels compare as 0x00RRGGBB. Texture
 * reads take a similar detour but convert the format and keep alpha. Failures come back as values,
 * not exceptions: a null device, an empty vector, false or 0xDEADBEEF.
 */
#include "engine/device/tests/TestDevice_win.h"

#include <d3dx9.h>

#include <algorithm>
#include <cstring>

namespace Tk3D::Testing {

namespace {

const wchar_t* windowClass()
{
    // The static is initialised on the first call only, so the class is registered once however
    // many devices a process makes. A second registration under the same name would fail.
    static const wchar_t* name = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"Tk3DTestWindow";
        RegisterClassW(&wc);
        return L"Tk3DTestWindow";
    }();
    return name;
}

} // namespace

TestDevice::TestDevice(UINT width, UINT height, DWORD behaviour)
{
    // The style lacks WS_VISIBLE and nothing shows the window later, so it stays hidden.
    m_window = CreateWindowExW(0, windowClass(), L"test", WS_OVERLAPPEDWINDOW, 0, 0, static_cast<int>(width),
                               static_cast<int>(height), nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    // Direct3DCreate9 returns a pointer that already carries one reference. attach takes that one
    // over, where adding another would leak the object.
    m_d3d = ComPtr<IDirect3D9>::attach(Direct3DCreate9(D3D_SDK_VERSION));
    // Leaving early keeps m_device null, which is what ok() reports.
    if (!m_window || !m_d3d)
        return;
    m_params.Windowed = TRUE;
    m_params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    // The size is given outright, since a zero would make Direct3D take it from the client area,
    // which is smaller than the window because of its frame.
    m_params.BackBufferWidth = width;
    m_params.BackBufferHeight = height;
    m_params.BackBufferFormat = D3DFMT_X8R8G8B8;
    m_params.BackBufferCount = 1;
    m_params.EnableAutoDepthStencil = TRUE;
    m_params.AutoDepthStencilFormat = D3DFMT_D24S8;
    m_params.hDeviceWindow = m_window;
    m_params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    // CreateDevice may write to the structure it is given. Working on a copy keeps m_params as
    // requested, so that reset() asks for the same again.
    D3DPRESENT_PARAMETERS params = m_params;
    m_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, m_window, behaviour, &params, m_device.put());
}

TestDevice::~TestDevice()
{
    // The device goes before the Direct3D object that made it, and the window goes last because
    // the device presents into it.
    m_device.reset();
    m_d3d.reset();
    if (m_window)
        DestroyWindow(m_window);
}

HRESULT TestDevice::reset()
{
    D3DPRESENT_PARAMETERS params = m_params;
    // This needs a device, so ok() must have been true.
    return m_device->Reset(&params);
}

ComPtr<IDirect3DSurface9> TestDevice::copyBackBuffer()
{
    ComPtr<IDirect3DSurface9> back, copy;
    D3DSURFACE_DESC desc{};
    // The chain stops at the first failure, so each call can rely on the objects made before it.
    // GetRenderTargetData demands a system-memory target of the same size and format, hence the
    // description read from the back buffer.
    if (FAILED(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.put())) || FAILED(back->GetDesc(&desc)) ||
        FAILED(m_device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                     copy.put(), nullptr)) ||
        FAILED(m_device->GetRenderTargetData(back.get(), copy.get())))
        return {};
    return copy;
}

uint32_t TestDevice::readBackBufferPixel(UINT x, UINT y)
{
    // The temporary copy lives until the reader returns. A failed copy arrives there as null and
    // gives 0xDEADBEEF.
    return readSurfacePixel(copyBackBuffer().get(), x, y);
}

std::vector<uint32_t> TestDevice::readBackBuffer()
{
    return readSurface(copyBackBuffer().get());
}

bool TestDevice::saveBackBuffer(const char* path)
{
    ComPtr<IDirect3DSurface9> copy = copyBackBuffer();
    return copy && SUCCEEDED(D3DXSaveSurfaceToFileA(path, D3DXIFF_BMP, copy.get(), nullptr, nullptr));
}

uint32_t readSurfacePixel(IDirect3DSurface9* surface, UINT x, UINT y)
{
    D3DLOCKED_RECT locked{};
    // The error value has a non-zero top byte, which the mask below removes from real pixels, so
    // the two cannot be confused.
    if (!surface || FAILED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
        return 0xDEADBEEF;
    // Pitch counts bytes and may exceed the width times four, so the row is found in bytes before
    // x counts in pixels. With a pitch of 256, pixel (3, 2) lies at byte 2 * 256 + 3 * 4 = 524.
    // The caller keeps x and y inside the surface.
    const auto* row = static_cast<const uint8_t*>(locked.pBits) + y * static_cast<UINT>(locked.Pitch);
    const uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[x] & 0x00FFFFFFu;
    surface->UnlockRect();
    return pixel;
}

RECT inkBounds(const std::vector<uint32_t>& pixels, LONG width, const RECT& area, uint32_t colour, int tolerance)
{
    // The rectangle starts inside out so that the first match sets all four sides. For an area
    // from (10, 10) to (20, 20) it starts as 20, 20, 10, 10, and a single match at (12, 15) makes
    // it 12, 15, 13, 16. Without a match it stays empty.
    RECT ink{area.right, area.bottom, area.left, area.top};
    // A width of zero or less gives no rows, which also avoids the division.
    const LONG height = width > 0 ? LONG(pixels.size() / size_t(width)) : 0;
    for (LONG y = std::max(area.top, 0L); y < std::min(area.bottom, height); ++y)
        for (LONG x = std::max(area.left, 0L); x < std::min(area.right, width); ++x)
            if (closeTo(pixels[size_t(y) * size_t(width) + size_t(x)], colour, tolerance)) {
                ink.left = std::min(ink.left, x);
                ink.top = std::min(ink.top, y);
                ink.right = std::max(ink.right, x + 1);
                ink.bottom = std::max(ink.bottom, y + 1);
            }
    return ink;
}

std::vector<uint32_t> readSurface(IDirect3DSurface9* surface)
{
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT locked{};
    if (!surface || FAILED(surface->GetDesc(&desc)) || FAILED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
        return {};
    // The result is packed without the padding a pitch may add, so the pixel (x, y) is at y *
    // width + x. The surface must have 32 bits per pixel.
    std::vector<uint32_t> pixels(size_t(desc.Width) * desc.Height);
    for (UINT y = 0; y < desc.Height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) +
                                                            y * UINT(locked.Pitch));
        for (UINT x = 0; x < desc.Width; ++x)
            pixels[size_t(y) * desc.Width + x] = row[x] & 0x00FFFFFFu;
    }
    surface->UnlockRect();
    return pixels;
}

// The level is loaded into a lockable A8R8G8B8 surface by D3DX, which handles the conversion and
// textures that cannot be locked themselves. Both surfaces have the same size, so D3DX_FILTER_NONE
// copies texel for texel.
std::vector<uint32_t> readTextureTexels(IDirect3DTexture9* texture)
{
    D3DSURFACE_DESC desc{};
    ComPtr<IDirect3DDevice9> device;
    ComPtr<IDirect3DSurface9> level, copy;
    D3DLOCKED_RECT locked{};
    if (!texture || FAILED(texture->GetLevelDesc(0, &desc)) || FAILED(texture->GetDevice(device.put())) ||
        FAILED(texture->GetSurfaceLevel(0, level.put())) ||
        FAILED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                   copy.put(), nullptr)) ||
        FAILED(D3DXLoadSurfaceFromSurface(copy.get(), nullptr, nullptr, level.get(), nullptr, nullptr, D3DX_FILTER_NONE,
                                          0)) ||
        FAILED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
        return {};
    std::vector<uint32_t> texels(size_t(desc.Width) * desc.Height);
    for (UINT y = 0; y < desc.Height; ++y)
        std::memcpy(&texels[size_t(y) * desc.Width], static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch,
                    desc.Width * 4);
    copy->UnlockRect();
    return texels;
}

} // namespace Tk3D::Testing
