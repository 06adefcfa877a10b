#include "engine/device/tests/TestDevice_win.h"

namespace Tk3D::Testing {

namespace {

const wchar_t* windowClass()
{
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

TestDevice::TestDevice(UINT width, UINT height)
{
    m_window = CreateWindowExW(0, windowClass(), L"test", WS_OVERLAPPEDWINDOW, 0, 0, static_cast<int>(width),
                               static_cast<int>(height), nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    m_d3d = ComPtr<IDirect3D9>::attach(Direct3DCreate9(D3D_SDK_VERSION));
    if (!m_window || !m_d3d)
        return;
    m_params.Windowed = TRUE;
    m_params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    m_params.BackBufferWidth = width;
    m_params.BackBufferHeight = height;
    m_params.BackBufferFormat = D3DFMT_X8R8G8B8;
    m_params.BackBufferCount = 1;
    m_params.EnableAutoDepthStencil = TRUE;
    m_params.AutoDepthStencilFormat = D3DFMT_D24S8;
    m_params.hDeviceWindow = m_window;
    m_params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    D3DPRESENT_PARAMETERS params = m_params;
    m_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, m_window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params,
                        m_device.put());
}

TestDevice::~TestDevice()
{
    m_device.reset();
    m_d3d.reset();
    if (m_window)
        DestroyWindow(m_window);
}

HRESULT TestDevice::reset()
{
    D3DPRESENT_PARAMETERS params = m_params;
    return m_device->Reset(&params);
}

uint32_t TestDevice::readBackBufferPixel(UINT x, UINT y)
{
    ComPtr<IDirect3DSurface9> back, copy;
    if (FAILED(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.put())))
        return 0xDEADBEEF;
    D3DSURFACE_DESC desc;
    back->GetDesc(&desc);
    if (FAILED(m_device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                     copy.put(), nullptr)) ||
        FAILED(m_device->GetRenderTargetData(back.get(), copy.get())))
        return 0xDEADBEEF;
    D3DLOCKED_RECT locked;
    if (FAILED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
        return 0xDEADBEEF;
    const auto* row = static_cast<const uint8_t*>(locked.pBits) + y * static_cast<UINT>(locked.Pitch);
    const uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[x] & 0x00FFFFFFu;
    copy->UnlockRect();
    return pixel;
}

} // namespace Tk3D::Testing
