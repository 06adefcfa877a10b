// The shared test device (64 x 64), driven by the effect tests themselves, with helpers to load test
// effects, draw quads and read back pixels.
#pragma once

#include "engine/device/tests/DeviceFixture_win.h"
#include "platform/d3dx_effect/D3DXEffect_win.h"

#include <d3d9.h>
#include <d3dx9.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace Tk3D::Fx::Testing {

constexpr UINT kSize = 64;

struct ScreenVertex {
    float x, y, z, rhw;
    float u, v;
};
// The flags must match the field order of ScreenVertex: a position already in pixels with its rhw,
// then one texture coordinate pair. Vertices of this format skip transformation, so no matrix or
// vertex shader moves them.
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_TEX1;

struct ClipVertex {
    float x, y, z;
    float u, v;
};
// Without XYZRHW the position still goes through the vertex stage, so a vertex shader can scale or
// move what is drawn with this format.
constexpr DWORD kClipFvf = D3DFVF_XYZ | D3DFVF_TEX1;

// Reads in binary mode, so the parser sees the exact bytes of the file. A file that cannot be
// opened gives an empty string and no error; TestInclude relies on that to report a failed
// include.
inline std::string readTestFile(const std::string& name)
{
    std::ifstream in(std::string(TK_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class EffectDeviceTest : public Tk3D::Testing::DeviceTest {
protected:
    // Borrowed from the fixture's device in SetUp, so tests must not release it.
    IDirect3DDevice9* device = nullptr;

    EffectDeviceTest() : DeviceTest(kSize, kSize, Tk3D::Testing::DeviceUse::TestOnly) {}

    void SetUp() override
    {
        DeviceTest::SetUp();
        device = dev.get();
        noDepthTest();
    }

    // Resets the device (what a reset needs gone must be gone).
    HRESULT reset()
    {
        const HRESULT hr = dev.reset();
        // A device reset puts render states back to their defaults, so the depth test has to be
        // turned off again.
        if (SUCCEEDED(hr))
            noDepthTest();
        return hr;
    }

    // Returns null on failure, otherwise an effect that the caller must release. When errors is
    // given it is overwritten in both cases, with an empty string if there are no messages.
    ID3DXEffect* load(const std::string& text, std::string* errors = nullptr, ID3DXInclude* include = nullptr,
                      const D3DXMACRO* defines = nullptr)
    {
        ID3DXEffect* effect = nullptr;
        ID3DXBuffer* messages = nullptr;
        HRESULT hr = createEffect(device, text.data(), UINT(text.size()), defines, include, 0, nullptr, &effect,
                                  &messages);
        // The text is copied out before the buffer that holds it is released.
        if (errors)
            *errors = messages ? static_cast<const char*>(messages->GetBufferPointer()) : "";
        if (messages)
            messages->Release();
        if (FAILED(hr))
            return nullptr;
        return effect;
    }

    // A failed load is recorded here but does not end the test, so callers check for null before
    // using the result.
    ID3DXEffect* loadFile(const std::string& name)
    {
        std::string errors;
        ID3DXEffect* e = load(readTestFile(name), &errors);
        EXPECT_NE(e, nullptr) << errors;
        return e;
    }

    void clear(D3DCOLOR color) { device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, color, 1.0f, 0); }

    void drawScreenQuad()
    {
        const ScreenVertex v[4] = {{0, 0, 0.5f, 1, 0, 0},
                                   {kSize, 0, 0.5f, 1, 1, 0},
                                   {0, kSize, 0.5f, 1, 0, 1},
                                   {kSize, kSize, 0.5f, 1, 1, 1}};
        device->SetFVF(kScreenFvf);
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex));
    }

    void drawClipQuad()
    {
        const ClipVertex v[4] = {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {-1, -1, 0.5f, 0, 1}, {1, -1, 0.5f, 1, 1}};
        device->SetFVF(kClipFvf);
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ClipVertex));
    }

    // Draws every pass of the current technique with the given drawing.
    template <typename Draw>
    void drawEffect(ID3DXEffect* effect, Draw draw, DWORD flags = 0)
    {
        // A failing ASSERT leaves only this function; the calling test carries on with its pixel
        // checks.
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

    // The colour (0x00RRGGBB) at a pixel of the back buffer.
    DWORD pixel(UINT x, UINT y) { return dev.readBackBufferPixel(x, y); }

    // A single texel gives the same colour at every texture coordinate. The managed pool lets the
    // texture outlive a device reset. The caller releases it.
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

private:
    // The effects draw without a depth test, as on a device without a depth buffer.
    void noDepthTest() { device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE); }
};

using Tk3D::Testing::closeTo;

} // namespace Tk3D::Fx::Testing
