// A hidden window with a windowed HAL device and a 64x64 render target whose pixels the tests read
// back, plus helpers to load test effects and draw quads.
#pragma once

#include "platform/d3dx_effect/D3DXEffect_win.h"

#include <d3d9.h>
#include <d3dx9.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace Tk3D::Fx::Testing {

constexpr UINT kSize = 64;

// Position is already in pixels, so vertex processing is skipped and an effect's vertex shader
// does not run on it. The member order must match kScreenFvf: x, y, z, rhw, then one pair of
// texture coordinates.
struct ScreenVertex {
    float x, y, z, rhw;
    float u, v;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_TEX1;

// Goes through vertex processing, so this is the layout for effects with a vertex shader or
// transforms. Its members must match kClipFvf.
struct ClipVertex {
    float x, y, z;
    float u, v;
};
constexpr DWORD kClipFvf = D3DFVF_XYZ | D3DFVF_TEX1;

// Binary mode keeps line endings as stored. A file that cannot be opened gives an empty string,
// not an error.
inline std::string readTestFile(const std::string& name)
{
    std::ifstream in(std::string(TK_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Owns the window, the device and both surfaces for one test. The pointers start null so that
// TearDown, which also runs after a fatal failure in SetUp, releases only what was created.
class DeviceTest : public ::testing::Test {
protected:
    HWND window = nullptr;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* readback = nullptr;
    // Kept as a member because reset() passes the same parameters to the device again.
    D3DPRESENT_PARAMETERS params{};

    void SetUp() override
    {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "TkEffectTest";
        // The result is not checked: the class stays registered after the first test in a process,
        // so later calls fail while the window can still be created from it.
        RegisterClassA(&wc);
        window = CreateWindowExA(0, "TkEffectTest", "effect test", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr,
                                 wc.hInstance, nullptr);
        ASSERT_NE(window, nullptr);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        params.Windowed = TRUE;
        params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        params.BackBufferWidth = kSize;
        params.BackBufferHeight = kSize;
        params.BackBufferFormat = D3DFMT_X8R8G8B8;
        params.hDeviceWindow = window;
        ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                    &params, &device),
                  D3D_OK);
        makeTargets();
    }

    void TearDown() override
    {
        // Children go before their parents: surfaces, device, the Direct3D object, and last the
        // window the device was created on.
        releaseTargets();
        if (device)
            device->Release();
        if (d3d)
            d3d->Release();
        if (window)
            DestroyWindow(window);
    }

    void makeTargets()
    {
        // The target is created non-lockable, so its pixels reach the CPU by a copy into readback,
        // which needs the same size and format and must be in system memory.
        ASSERT_EQ(device->CreateRenderTarget(kSize, kSize, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target,
                                             nullptr),
                  D3D_OK);
        ASSERT_EQ(device->CreateOffscreenPlainSurface(kSize, kSize, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &readback,
                                                      nullptr),
                  D3D_OK);
        device->SetRenderTarget(0, target);
    }

    void releaseTargets()
    {
        if (target)
            target->Release();
        if (readback)
            readback->Release();
        // Nulling lets this run twice, as when TearDown follows a reset that failed.
        target = readback = nullptr;
    }

    // Releases what a reset needs gone, resets the device and remakes the targets.
    HRESULT reset()
    {
        // Reset fails while explicitly created default-pool resources such as the target are
        // alive. Callers must likewise let go of their own before calling.
        releaseTargets();
        HRESULT hr = device->Reset(&params);
        if (SUCCEEDED(hr))
            makeTargets();
        return hr;
    }

    // Returns null on failure; otherwise the caller must release the effect. If errors is given,
    // it is overwritten with the message text, or emptied when there is none.
    ID3DXEffect* load(const std::string& text, std::string* errors = nullptr, ID3DXInclude* include = nullptr,
                      const D3DXMACRO* defines = nullptr)
    {
        ID3DXEffect* effect = nullptr;
        ID3DXBuffer* messages = nullptr;
        HRESULT hr = createEffect(device, text.data(), UINT(text.size()), defines, include, 0, nullptr, &effect,
                                  &messages);
        if (errors)
            *errors = messages ? static_cast<const char*>(messages->GetBufferPointer()) : "";
        // Messages are copied and released before the result is tested, so a failed load still
        // reports its text and leaks no buffer.
        if (messages)
            messages->Release();
        if (FAILED(hr))
            return nullptr;
        return effect;
    }

    // A failed load is recorded as a non-fatal failure and null is still returned, so callers must
    // check before using the effect.
    ID3DXEffect* loadFile(const std::string& name)
    {
        std::string errors;
        ID3DXEffect* e = load(readTestFile(name), &errors);
        EXPECT_NE(e, nullptr) << errors;
        return e;
    }

    void clear(D3DCOLOR color) { device->Clear(0, nullptr, D3DCLEAR_TARGET, color, 1.0f, 0); }

    void drawScreenQuad()
    {
        // Strip order is top left, top right, bottom left, bottom right, giving two triangles.
        // Direct3D 9 puts pixel centres at whole coordinates, so 0 to 64 covers pixels 0 to 63.
        const ScreenVertex v[4] = {{0, 0, 0.5f, 1, 0, 0},
                                   {kSize, 0, 0.5f, 1, 1, 0},
                                   {0, kSize, 0.5f, 1, 0, 1},
                                   {kSize, kSize, 0.5f, 1, 1, 1}};
        device->SetFVF(kScreenFvf);
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex));
    }

    void drawClipQuad()
    {
        // Clip space has y pointing up while v points down, so y = 1 pairs with v = 0. The quad
        // fills the target only if the transform leaves these positions unchanged.
        const ClipVertex v[4] = {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {-1, -1, 0.5f, 0, 1}, {1, -1, 0.5f, 1, 1}};
        device->SetFVF(kClipFvf);
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ClipVertex));
    }

    // Draws every pass of the current technique with the given drawing.
    template <typename Draw>
    void drawEffect(ID3DXEffect* effect, Draw draw, DWORD flags = 0)
    {
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        UINT passes = 0;
        ASSERT_EQ(effect->Begin(&passes, flags), D3D_OK);
        for (UINT p = 0; p < passes; ++p) {
            ASSERT_EQ(effect->BeginPass(p), D3D_OK);
            draw();
            effect->EndPass();
        }
        effect->End();
        device->EndScene();
    }

    // The colour (0x00RRGGBB) at a pixel of the render target.
    DWORD pixel(UINT x, UINT y)
    {
        // Failures return a value with a non-zero top byte, which a successful read, masked to 24
        // bits, cannot equal.
        if (FAILED(device->GetRenderTargetData(target, readback)))
            return 0xDEADBEEF;
        D3DLOCKED_RECT r;
        if (FAILED(readback->LockRect(&r, nullptr, D3DLOCK_READONLY)))
            return 0xDEADBEEF;
        // Pitch is in bytes and may exceed the width of a row, so the row step comes from it. With
        // a pitch of 256, pixel (3, 2) is at index 2 * 64 + 3 = 131.
        DWORD c = static_cast<const DWORD*>(r.pBits)[y * (r.Pitch / 4) + x] & 0x00FFFFFF;
        readback->UnlockRect();
        return c;
    }

    // A single texel gives the same colour at any coordinate inside the texture. The managed pool
    // lets it survive a device reset; the caller releases it.
    IDirect3DTexture9* solidTexture(D3DCOLOR color)
    {
        IDirect3DTexture9* t = nullptr;
        if (FAILED(device->CreateTexture(1, 1, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &t, nullptr)))
            return nullptr;
        D3DLOCKED_RECT r;
        t->LockRect(0, &r, nullptr, 0);
        *static_cast<DWORD*>(r.pBits) = color;
        t->UnlockRect(0);
        return t;
    }
};

// Pixels are compared with a tolerance of a few steps per channel.
inline bool closeTo(DWORD a, DWORD b, int tolerance = 3)
{
    // Shifts 0, 8 and 16 compare blue, green and red; the top byte is ignored. With the default
    // tolerance 0x80 matches 0x83 but not 0x84.
    for (int shift = 0; shift < 24; shift += 8) {
        int x = int((a >> shift) & 0xFF), y = int((b >> shift) & 0xFF);
        if (x - y > tolerance || y - x > tolerance)
            return false;
    }
    return true;
}

} // namespace Tk3D::Fx::Testing
