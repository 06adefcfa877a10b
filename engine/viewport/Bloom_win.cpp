/*
 * Adds bloom to a rendered viewport: the scene in textures[0] is shrunk to a quarter, passed
 * between two quarter-size targets, and drawn together with the result into savedTarget. Before
 * runChain, ensureTargets must have succeeded, bindParameters picks the technique, and savedTarget
 * and savedViewport must be filled. Each draw goes through setupQuad and drawQuad inside an effect
 * pass opened by nextPass, so m_passes, m_nextPass and m_inPass are only meaningful between the
 * effect's Begin and End.
 */
#include "engine/viewport/Bloom_win.h"

#include <algorithm>

#include "engine/device/Device_win.h"

namespace Tk3D {

namespace {

constexpr DWORD kQuadFVF = D3DFVF_XYZ | D3DFVF_TEX1;      // 0x102, 20 bytes
constexpr DWORD kCompositeFVF = D3DFVF_XYZ | D3DFVF_TEX2; // 0x202, 28 bytes
// The strides must match the formats above: 5 floats make 20 bytes, and 7 floats make 28.
constexpr UINT kQuadStride = 20;
constexpr UINT kCompositeStride = 28;

D3DXHANDLE semantic(ID3DXEffect* effect, const char* name)
{
    return effect ? effect->GetParameterBySemantic(nullptr, name) : nullptr;
}

// A null surface gives 0 x 0, because the description starts zeroed.
UINT surfaceWidth(IDirect3DSurface9* s, UINT* height)
{
    D3DSURFACE_DESC desc{};
    if (s)
        s->GetDesc(&desc);
    *height = desc.Height;
    return desc.Width;
}

UINT textureWidth(IDirect3DTexture9* t, UINT* height)
{
    D3DSURFACE_DESC desc{};
    if (t)
        t->GetLevelDesc(0, &desc);
    *height = desc.Height;
    return desc.Width;
}

// D3DXCreateTexture may adjust the size to what the device supports, while CreateTexture takes it
// as given or fails. Texture coordinates are therefore worked out from the real texture size, not
// the requested one.
HRESULT createTarget(UINT width, UINT height, D3DFORMAT format, bool sceneTarget, IDirect3DTexture9** texture)
{
    IDirect3DDevice9* d3d = getDevice();
    if (sceneTarget)
        return d3d->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT, texture, nullptr);
    return D3DXCreateTexture(d3d, width, height, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT, texture);
}

JViewport::CBloom::TargetFactory& targetFactory()
{
    static JViewport::CBloom::TargetFactory factory = &createTarget;
    return factory;
}

} // namespace

void JViewport::CBloom::setTargetFactory(TargetFactory factory)
{
    // Null brings back the default factory.
    targetFactory() = factory ? factory : &createTarget;
}

// Handles are looked up once; a semantic the effect lacks leaves a null handle, and setupQuad and
// composite then skip that parameter.
JViewport::CBloom::CBloom(JEffectValue* effect) : m_effect(effect)
{
    ID3DXEffect* e = this->effect();
    m_dummy = semantic(e, "ppfDummy");
    m_texSrc[0] = semantic(e, "ppfTexSrc");
    m_texSrc[1] = semantic(e, "ppfTexSrc2");
    m_pixelSize[0] = semantic(e, "ppfPixelSizeSrc");
    m_pixelSize[1] = semantic(e, "ppfPixelSizeSrc2");
}

ID3DXEffect* JViewport::CBloom::effect() const
{
    return m_effect ? m_effect->getInterface() : nullptr;
}

bool JViewport::CBloom::bindParameters()
{
    ID3DXEffect* e = effect();
    if (!e)
        return false;
    // If no technique validates on this device, the first one is used regardless.
    D3DXHANDLE technique = nullptr;
    if (FAILED(e->FindNextValidTechnique(nullptr, &technique)) || !technique)
        technique = e->GetTechnique(0);
    e->SetTechnique(technique);
    return true;
}

bool JViewport::CBloom::ensureTargets(UINT viewportWidth, UINT viewportHeight)
{
    IDirect3DDevice9* d3d = getDevice();
    if (!d3d)
        return false;
    // Targets only grow: a smaller viewport uses part of them. With a 1024 x 768 back buffer, an
    // 800 x 600 viewport makes an 816 x 616 scene target and 205 x 155 quarter targets, which then
    // serve viewports up to 816 x 616.
    if (!surfaces[0] || viewportWidth > UINT(width) || viewportHeight > UINT(height)) {
        const D3DSURFACE_DESC& back = getBackBufferDesc();
        width = int(std::min(viewportWidth + 16, back.Width));
        height = int(std::min(viewportHeight + 16, back.Height));
        for (int i = 0; i < 3; ++i) {
            surfaces[i].reset();
            textures[i].reset();
        }
        targetFactory()(UINT(width), UINT(height), back.Format, true, textures[0].put());
        for (int i = 1; i < 3; ++i)
            targetFactory()(UINT(width / 4 + 1), UINT(height / 4 + 1), back.Format, false, textures[i].put());
        for (int i = 0; i < 3; ++i) {
            if (textures[i])
                textures[i]->GetSurfaceLevel(0, surfaces[i].put());
        }
    }
    // A target that could not be made leaves this frame without bloom; the next one tries again.
    const bool complete = surfaces[0] && surfaces[1] && surfaces[2];
    if (!complete) {
        // All three go together, since an empty surfaces[0] is what makes the next call build them
        // again.
        for (int i = 0; i < 3; ++i) {
            surfaces[i].reset();
            textures[i].reset();
        }
    }
    return complete;
}

// Closes the open pass, if there is one, and opens the next. With m_passes = 2 the calls return
// true, true, false, and after false no pass is open.
bool JViewport::CBloom::nextPass()
{
    ID3DXEffect* e = effect();
    if (m_inPass) {
        e->EndPass();
        m_inPass = false;
    }
    if (m_nextPass >= m_passes)
        return false;
    e->BeginPass(m_nextPass++);
    m_inPass = true;
    return true;
}

// Pairs with a successful Begin. The flag keeps EndPass from being called twice when nextPass has
// already closed the last pass.
void JViewport::CBloom::endPasses()
{
    ID3DXEffect* e = effect();
    if (m_inPass)
        e->EndPass();
    m_inPass = false;
    e->End();
}

// Prepares a draw without making it; u2 and v2 are left to the caller. src is in texels of source,
// dest in pixels of target.
void JViewport::CBloom::setupQuad(IDirect3DTexture9* source, const RECT& src, IDirect3DSurface9* target,
                                  const RECT& dest, const D3DVIEWPORT9* viewport, CQuadVertex* v)
{
    IDirect3DDevice9* d3d = getDevice();
    ID3DXEffect* e = effect();
    d3d->SetRenderTarget(0, target);
    if (m_texSrc[0])
        e->SetTexture(m_texSrc[0], source);
    // Setting a target gives the device the whole target as its viewport; a given viewport
    // replaces it. Either way the engine's viewport record follows the device.
    D3DVIEWPORT9 vp{};
    if (viewport) {
        vp = *viewport;
    } else {
        UINT h = 0;
        const UINT w = surfaceWidth(target, &h);
        vp = {0, 0, w, h, 0.0f, 1.0f};
    }
    viewportRecord().viewport = vp;
    setViewport();
    UINT sh = 0;
    const UINT sw = textureWidth(source, &sh);
    // At least 1, so that a null texture cannot cause a division by zero.
    const float fw = float(std::max(sw, 1u)), fh = float(std::max(sh, 1u));
    if (m_pixelSize[0]) {
        const D3DXVECTOR4 size(1.0f / fw, 1.0f / fh, 0.0f, 0.0f);
        e->SetVector(m_pixelSize[0], &size);
    }
    const float vw = float(std::max<DWORD>(vp.Width, 1)), vh = float(std::max<DWORD>(vp.Height, 1));
    const LONG xs[2] = {dest.left, dest.right}, ys[2] = {dest.top, dest.bottom};
    const LONG us[2] = {src.left, src.right}, vs[2] = {src.top, src.bottom};
    for (int i = 0; i < 4; ++i) {
        const int col = i & 1, row = i >> 1; // top-left, top-right, bottom-left, bottom-right
        // Target pixels become clip space relative to the viewport, with y turned upwards. For X =
        // 100 and Width = 400, pixel 100 gives -1 and pixel 500 gives 1.
        v[i].x = 2.0f * (float(xs[col]) - float(vp.X)) / vw - 1.0f;
        v[i].y = 2.0f * (float(vp.Y) - float(ys[row])) / vh + 1.0f;
        v[i].z = 0.5f;
        // Direct3D 9 has pixel centres at whole coordinates but texel centres at halves; without
        // the half texel the image would be sampled between texels and blur.
        v[i].u = (float(us[col]) + 0.5f) / fw;
        v[i].v = (float(vs[row]) + 0.5f) / fh;
    }
}

void JViewport::CBloom::drawQuad(const void* vertices, UINT stride)
{
    // Parameters set after BeginPass reach the device only through CommitChanges.
    effect()->CommitChanges();
    beginScene();
    getDevice()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices, stride);
}

void JViewport::CBloom::quadPass(IDirect3DTexture9* source, const RECT& sourceRect, IDirect3DSurface9* target,
                                 const RECT& dest)
{
    CQuadVertex quad[4]{};
    setupQuad(source, sourceRect, target, dest, nullptr, quad);
    getDevice()->SetFVF(kQuadFVF);
    // CQuadVertex also holds the second texture coordinates, so the five floats this format needs
    // are packed to the 20-byte stride.
    float packed[4][5];
    for (int i = 0; i < 4; ++i) {
        const float values[5] = {quad[i].x, quad[i].y, quad[i].z, quad[i].u, quad[i].v};
        std::copy(values, values + 5, packed[i]);
    }
    drawQuad(packed, kQuadStride);
}

void JViewport::CBloom::composite(IDirect3DTexture9* scene, const RECT& whole, IDirect3DTexture9* blurred,
                                  const RECT& quarter, IDirect3DSurface9* target, const RECT& dest,
                                  const D3DVIEWPORT9& viewport)
{
    // Opens its own pass, whereas quadPass relies on its caller having done so.
    if (!nextPass())
        return;
    ID3DXEffect* e = effect();
    UINT bh = 0;
    const UINT bw = textureWidth(blurred, &bh);
    const float fw = float(std::max(bw, 1u)), fh = float(std::max(bh, 1u));
    if (m_texSrc[1])
        e->SetTexture(m_texSrc[1], blurred);
    if (m_pixelSize[1]) {
        const D3DXVECTOR4 size(1.0f / fw, 1.0f / fh, 0.0f, 0.0f);
        e->SetVector(m_pixelSize[1], &size);
    }
    CQuadVertex quad[4]{};
    setupQuad(scene, whole, target, dest, &viewport, quad);
    const LONG us[2] = {quarter.left, quarter.right}, vs[2] = {quarter.top, quarter.bottom};
    for (int i = 0; i < 4; ++i) {
        quad[i].u2 = (float(us[i & 1]) + 0.5f) / fw;
        quad[i].v2 = (float(vs[i >> 1]) + 0.5f) / fh;
    }
    getDevice()->SetFVF(kCompositeFVF);
    // The vertices go to the device unpacked here, so the struct must have no padding.
    static_assert(sizeof(CQuadVertex) == kCompositeStride);
    drawQuad(quad, kCompositeStride);
}

void JViewport::CBloom::runChain(const D3DVIEWPORT9& current)
{
    ID3DXEffect* e = effect();
    if (!e)
        return;
    // Rounded up so that four times the quarter covers the viewport with 1 to 4 pixels over: 640 x
    // 480 gives 161 x 121 and a whole of 644 x 484. The viewport clips the excess in the final
    // draw.
    const UINT qW = current.Width / 4 + 1, qH = current.Height / 4 + 1;
    const RECT quarter = {0, 0, LONG(qW), LONG(qH)};
    const RECT whole = {0, 0, LONG(4 * qW), LONG(4 * qH)};
    m_passes = 0;
    m_nextPass = 0;
    if (FAILED(e->Begin(&m_passes, 0)))
        return;
    // Pass 0 sets the chain's states and draws nothing.
    if (nextPass() && nextPass()) {
        // Textures 1 and 2 alternate as source and target, because a texture must not be read
        // while it is being drawn to. If the effect has fewer passes, the chain stops early.
        quadPass(textures[0].get(), whole, surfaces[1].get(), quarter);
        if (nextPass()) {
            quadPass(textures[1].get(), quarter, surfaces[2].get(), quarter);
            if (nextPass()) {
                quadPass(textures[2].get(), quarter, surfaces[1].get(), quarter);
                RECT dest = whole;
                OffsetRect(&dest, LONG(savedViewport.X), LONG(savedViewport.Y));
                composite(textures[0].get(), whole, textures[1].get(), quarter, savedTarget.get(), dest, savedViewport);
            }
        }
    }
    // Reached however far the chain got, so that a successful Begin is matched by End.
    endPasses();
}

} // namespace Tk3D
