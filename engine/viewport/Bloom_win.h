// The bloom state of a viewport: the scene target and two quarter-size targets, the effect of
// "ppf_Bloom.fx" and its semantics, and the chain of passes that reduces, blurs and combines.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include "engine/core/ComPtr.h"
#include "engine/effect/EffectValue_win.h"
#include "engine/viewport/Viewport_win.h"

namespace Tk3D {

class JViewport::CBloom {
public:
    // Makes one render-target texture (the scene target, or a quarter-size one); tests put a
    // failing one in its place. Null restores the device's.
    using TargetFactory = HRESULT (*)(UINT width, UINT height, D3DFORMAT format, bool sceneTarget,
                                      IDirect3DTexture9** texture);
    static void setTargetFactory(TargetFactory factory);

    // Takes the semantics from the effect of `effect`.
    explicit CBloom(JEffectValue* effect);

    // The effect to draw with, or null (the frame then renders without bloom).
    ID3DXEffect* effect() const;
    // Chooses the technique; false without an effect.
    bool bindParameters();
    // Makes sure the scene target can hold a viewport of the given size; false when a target
    // could not be made (the frame then renders without bloom).
    bool ensureTargets(UINT viewportWidth, UINT viewportHeight);
    // Reduce, blur twice and combine with the scene into `savedTarget`.
    void runChain(const D3DVIEWPORT9& current);

    int width = 0, height = 0;
    ComPtr<IDirect3DSurface9> surfaces[3];
    ComPtr<IDirect3DTexture9> textures[3];
    D3DVIEWPORT9 savedViewport{};
    ComPtr<IDirect3DSurface9> savedTarget;
    ComPtr<IDirect3DSurface9> detachedDepth;
    bool active = false; // this frame renders through the bloom chain

private:
    struct CQuadVertex {
        float x, y, z;
        float u, v;
        float u2, v2;
    };

    bool nextPass();
    void endPasses();
    void setupQuad(IDirect3DTexture9* source, const RECT& sourceRect, IDirect3DSurface9* target, const RECT& dest,
                   const D3DVIEWPORT9* viewport, CQuadVertex* vertices);
    void drawQuad(const void* vertices, UINT stride);
    void quadPass(IDirect3DTexture9* source, const RECT& sourceRect, IDirect3DSurface9* target, const RECT& dest);
    void composite(IDirect3DTexture9* scene, const RECT& whole, IDirect3DTexture9* blurred, const RECT& quarter,
                   IDirect3DSurface9* target, const RECT& dest, const D3DVIEWPORT9& viewport);

    JPtr<JEffectValue> m_effect;
    D3DXHANDLE m_dummy = nullptr;
    D3DXHANDLE m_texSrc[2] = {};
    D3DXHANDLE m_pixelSize[2] = {};
    UINT m_passes = 0;
    UINT m_nextPass = 0;
    bool m_inPass = false;
};

} // namespace Tk3D
