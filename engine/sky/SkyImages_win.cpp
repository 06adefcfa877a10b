/*
 * Keeps the sky's computed pictures in step with the sun. Validating an image subscribes it to the
 * sun angle; evaluate then brings the sky's state up to date, computes the texels in system memory
 * and copies them to level 0 of the texture. Creating the texture does not fill it, so its texels
 * come from evaluate. Destruction, invalidation and renewed validation go through leaveSunAngle,
 * which ends the one subscription held in m_subscribed.
 */
#include "engine/sky/SkyImages_win.h"

#include <d3dx9.h>

#include <vector>

#include "engine/core/ComPtr.h"
#include "engine/device/Device_win.h"
#include "engine/sky/Horizon_win.h"

namespace Tk3D {

namespace {

HRESULT createWithD3DX(SkyImageKind, UINT width, UINT height, IDirect3DTexture9** texture)
{
    return D3DXCreateTexture(getDevice(), width, height, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, texture);
}

SkyTextureCreator g_createSkyTexture = &createWithD3DX;

} // namespace

void setSkyTextureCreator(SkyTextureCreator creator)
{
    g_createSkyTexture = creator ? creator : &createWithD3DX;
}

JSkyImage::~JSkyImage()
{
    leaveSunAngle();
}

void JSkyImage::leaveSunAngle()
{
    // When isExiting() holds, the dependency is not touched and just the pointer is cleared;
    // either way a second call does nothing.
    if (m_subscribed && !isExiting())
        CDependentObject::removeDependant(*m_subscribed, this);
    m_subscribed = nullptr;
}

void JSkyImage::validate()
{
    JTextureValue::validate();
    // An earlier subscription goes first, so validating twice in a row does not register this
    // image twice.
    leaveSunAngle();
    m_subscribed = &m_sky->sunAngleDependency();
    CDependentObject::addDependant(*m_subscribed, this);
    evaluate();
}

void JSkyImage::onInvalidate()
{
    leaveSunAngle();
    JTextureValue::onInvalidate();
}

void JSkyImage::evaluate()
{
    validateIfChanged();
    setValid(true);
    fill();
}

void JSkyImage::onCreateDevice()
{
    const CSkyImageSize size = skyImageSize(m_kind);
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(g_createSkyTexture(m_kind, size.width, size.height, &texture)))
        texture = nullptr; // the value stays without texture; its fill is skipped
    setValue(texture);     // the value takes its own reference
    if (texture)
        texture->Release();
}

void JSkyImage::fill()
{
    m_sky->updateSkyState();
    IDirect3DBaseTexture9* base = m_value.get();
    if (!base)
        return; // no texture could be made: nothing to fill, and the material binds none
    ComPtr<IDirect3DTexture9> texture;
    const HRESULT hr = base->QueryInterface(IID_IDirect3DTexture9, reinterpret_cast<void**>(texture.put()));
    if (FAILED(hr) && hr != E_NOINTERFACE)
        throwComError(hr);
    ComPtr<IDirect3DSurface9> surface;
    if (FAILED(texture->GetSurfaceLevel(0, surface.put())))
        return;
    D3DSURFACE_DESC desc{};
    if (FAILED(surface->GetDesc(&desc)) || desc.Width > kSkyImageMaxSide || desc.Height > kSkyImageMaxSide)
        return; // not a texture this image made: the staging rows could not hold it
    // Rows lie 256 texels apart whatever the texture's width: a 128 x 32 dome takes 256 x 32 =
    // 8192 texels with rows 1024 bytes apart, which is the pitch given to D3DX below.
    std::vector<uint32_t> staging(std::size_t(kSkyImageMaxSide) * desc.Height, 0);
    fillSkyImageTexels(m_kind, m_sky->skyState(), desc.Width, desc.Height, staging.data(), kSkyImageMaxSide);
    const RECT source{0, 0, LONG(desc.Width), LONG(desc.Height)};
    D3DXLoadSurfaceFromMemory(surface.get(), nullptr, nullptr, staging.data(), D3DFMT_X8R8G8B8,
                              kSkyImageMaxSide * sizeof(uint32_t), nullptr, &source, D3DX_FILTER_NONE, 0);
}

} // namespace Tk3D
