/*
 * Computes a texture from another texture value in two stages: creation makes a one-level texture
 * of the input's kind, and evaluation fills it, creating it first if that has not happened yet. A
 * cube input is only resampled face by face, while a plane input is resampled and then shaded in
 * place on the processor. Validation makes this object a dependant of the input, and invalidation
 * or destruction undoes that, with m_following recording which state holds.
 */
#include "engine/envmap/FresnelReflectionTex_win.h"

#include <d3dx9.h>

#include "engine/device/Device_win.h"
#include "engine/envmap/FresnelTexels.h"
#include "engine/scene/Node.h"

namespace Tk3D {

namespace {

// The own texture as the interface of the input's kind: E_POINTER when it is missing or of another
// kind, QueryInterface's error for any other failure.
template <class I>
ComPtr<I> ownAs(IDirect3DBaseTexture9* own)
{
    if (!own)
        throwComError(E_POINTER);
    ComPtr<I> typed;
    const HRESULT hr = own->QueryInterface(__uuidof(I), reinterpret_cast<void**>(typed.put()));
    if (hr == E_NOINTERFACE || (SUCCEEDED(hr) && !typed))
        throwComError(E_POINTER);
    if (FAILED(hr))
        throwComError(hr);
    return typed;
}

} // namespace

JFresnelReflectionTex::JFresnelReflectionTex(int32_t mode, int32_t size, JAbstractValue<IDirect3DBaseTexture9>* input)
    : m_mode(mode), m_size(size), m_input(input)
{
}

JFresnelReflectionTex::~JFresnelReflectionTex()
{
    unfollowInput();
}

void JFresnelReflectionTex::unfollowInput()
{
    // Only a link that validate() made is removed, and none during program exit; the flag is
    // cleared either way.
    if (m_following && m_input && !isExiting())
        CDependentObject::removeDependant(*m_input, this);
    m_following = false;
}

void JFresnelReflectionTex::validate()
{
    JAbstractValue<IDirect3DBaseTexture9>::validate();
    // The flag keeps repeated validations from registering this texture with the input twice.
    if (m_input && !m_following) {
        CDependentObject::addDependant(*m_input, this);
        m_following = true;
    }
}

void JFresnelReflectionTex::onInvalidate()
{
    unfollowInput();
    JAbstractValue<IDirect3DBaseTexture9>::onInvalidate();
}

void JFresnelReflectionTex::setLight(JLight* light)
{
    invalidate();
    m_light = light;
}

void JFresnelReflectionTex::setRefractionIndex(float index)
{
    invalidate();
    m_refractionIndex = index;
}

void JFresnelReflectionTex::onCreateDevice()
{
    createTexture(m_input ? m_input->getInterface() : nullptr);
}

void JFresnelReflectionTex::createTexture(IDirect3DBaseTexture9* input)
{
    if (!input)
        return;
    IDirect3DDevice9* d3d = device().get();
    const UINT size = UINT(m_size);
    switch (input->GetType()) {
    case D3DRTYPE_TEXTURE: {
        IDirect3DTexture9* plane = nullptr;
        D3DXCreateTexture(d3d, size, size, 1, 0, m_mode == 2 ? D3DFMT_X8R8G8B8 : D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                          &plane);
        // The local reference from creation is released once the value has been handed over; a
        // null pointer from a failed creation skips the release.
        setValue(plane);
        if (plane)
            plane->Release();
        return;
    }
    case D3DRTYPE_CUBETEXTURE: {
        IDirect3DCubeTexture9* cube = nullptr;
        D3DXCreateCubeTexture(d3d, size, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube);
        setValue(cube);
        if (cube)
            cube->Release();
        return;
    }
    default:
        return;
    }
}

void JFresnelReflectionTex::evaluate()
{
    validateIfChanged();
    // Set before the input is checked, so without an input texture this value still counts as
    // valid until something invalidates it.
    setValid(true);
    IDirect3DBaseTexture9* input = m_input ? m_input->getInterface() : nullptr;
    if (!input)
        return;
    // After a device is made again, this texture's creation may have come before the input had
    // its texture: make it now.
    if (!m_value) {
        createTexture(input);
        // Storing the new texture through setValue can clear the valid mark, so it is set again.
        setValid(true);
    }
    switch (input->GetType()) {
    case D3DRTYPE_CUBETEXTURE:
        // The temporary ComPtr lives until the call returns, which keeps the raw pointer usable
        // inside copyCube. The cast of the input relies on the GetType case just matched.
        copyCube(ownAs<IDirect3DCubeTexture9>(m_value.get()).get(), static_cast<IDirect3DCubeTexture9*>(input));
        return;
    case D3DRTYPE_TEXTURE:
        shadePlane(ownAs<IDirect3DTexture9>(m_value.get()).get(), static_cast<IDirect3DTexture9*>(input));
        return;
    default:
        return;
    }
}

void JFresnelReflectionTex::copyCube(IDirect3DCubeTexture9* own, IDirect3DCubeTexture9* input)
{
    for (UINT face = 0; face < 6; ++face) {
        ComPtr<IDirect3DSurface9> from, to;
        input->GetCubeMapSurface(D3DCUBEMAP_FACES(face), 0, from.put());
        own->GetCubeMapSurface(D3DCUBEMAP_FACES(face), 0, to.put());
        // The filter rescales when the two edges differ in length, and the mirror flag reflects
        // samples beyond a face's border instead of wrapping them to the opposite side.
        D3DXLoadSurfaceFromSurface(to.get(), nullptr, nullptr, from.get(), nullptr, nullptr,
                                   D3DX_FILTER_TRIANGLE | D3DX_FILTER_MIRROR, 0);
    }
    D3DXFilterTexture(own, nullptr, 0, D3DX_FILTER_BOX);
}

void JFresnelReflectionTex::shadePlane(IDirect3DTexture9* own, IDirect3DTexture9* input)
{
    ComPtr<IDirect3DSurface9> from, to;
    input->GetSurfaceLevel(0, from.put());
    own->GetSurfaceLevel(0, to.put());
    // Every evaluation starts from a fresh copy of the input, so the in-place shading below never
    // weights its own earlier result again.
    D3DXLoadSurfaceFromSurface(to.get(), nullptr, nullptr, from.get(), nullptr, nullptr, D3DX_FILTER_TRIANGLE, 0);

    FresnelShading shading;
    shading.mode = m_mode;
    shading.refractionIndex = m_refractionIndex;
    if (m_light) {
        shading.highlight = m_light->getSpecular() * 0.4f;
        // A light without a parent leaves the direction zero, which makes the highlight factor
        // zero: such a light adds nothing.
        if (m_light->getParent())
            shading.light = JNode::getNodePositionIn(m_light.get(), nullptr);
        // The position, taken as a direction from the origin, is scaled to unit length; a light
        // exactly at the origin stays zero, avoiding a division by zero.
        if (shading.light.lengthSquared() > 0.0f)
            shading.light = shading.light.normalized();
    }
    D3DSURFACE_DESC desc{};
    own->GetLevelDesc(0, &desc);
    D3DLOCKED_RECT locked{};
    // If the lock fails, the texture keeps the resampled but unshaded copy.
    if (SUCCEEDED(own->LockRect(0, &locked, nullptr, 0))) {
        shadeFresnelTexels(static_cast<uint8_t*>(locked.pBits), std::size_t(locked.Pitch), desc.Width, shading);
        own->UnlockRect(0);
    }
    D3DXFilterTexture(own, nullptr, 0, D3DX_FILTER_BOX);
}

} // namespace Tk3D
