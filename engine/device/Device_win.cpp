/*
 * Holds the one Direct3D device with everything read or derived from it, and tells the device
 * groups and hooks when it changes. The application calls setDevice, then setDeviceRestored(true);
 * around a device Reset it calls setDeviceRestored(false) and then true again. Coming up, effects
 * are served before other resources, and going down after them. The accessors hand out references
 * into one shared state, so what they show changes with the next device. Nothing here takes a
 * lock.
 */
#include "engine/device/Device_win.h"

#include <d3dx9tex.h>

#include <cstring>

#include "engine/core/JClass.h"
#include "engine/core/WorldTransform.h"
#include "engine/device/DeviceGroups.h"

namespace Tk3D {

namespace {

struct DeviceState {
    ComPtr<IDirect3DDevice9> device;
    ComPtr<IDirect3D9> direct3D;
    D3DCAPS9 caps{};
    D3DDEVICE_CREATION_PARAMETERS creation{};
    D3DSURFACE_DESC backBuffer{};
    DefaultFilters filters;
    DeviceCullModes cullModes;
    TextureSettings textures;
    DeviceHooks hooks;
    CD3DViewport viewport;
    uint32_t charset = 0; // ANSI_CHARSET
    float fogDensity = 0.0f;
    bool restored = false;
    bool inScene = false;
};

DeviceState& state()
{
    // Never destroyed: the device is released explicitly by the application frame, and owners
    // may still ask for it during static destruction.
    static DeviceState* s = new DeviceState;
    return *s;
}

// Cleared first, so a failed query leaves zeros and not the previous size. GetBackBuffer adds a
// reference, which must be released here: a back buffer still held makes a later Reset fail.
void readBackBufferDesc(DeviceState& s)
{
    s.backBuffer = {};
    IDirect3DSurface9* surface = nullptr;
    if (SUCCEEDED(s.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface)) && surface) {
        surface->GetDesc(&s.backBuffer);
        surface->Release();
    }
}

// Takes the best filter the caps offer: anisotropic, then linear, then point. Passing 0 for
// anisotropic leaves that choice out, as the mip filter does.
D3DTEXTUREFILTERTYPE pickFilter(DWORD caps, DWORD anisotropic, DWORD linear)
{
    if (anisotropic && (caps & anisotropic))
        return D3DTEXF_ANISOTROPIC;
    if (caps & linear)
        return D3DTEXF_LINEAR;
    return D3DTEXF_POINT;
}

void deriveFromCaps(DeviceState& s)
{
    const DWORD f = s.caps.TextureFilterCaps;
    s.filters.mag = pickFilter(f, D3DPTFILTERCAPS_MAGFANISOTROPIC, D3DPTFILTERCAPS_MAGFLINEAR);
    s.filters.min = pickFilter(f, D3DPTFILTERCAPS_MINFANISOTROPIC, D3DPTFILTERCAPS_MINFLINEAR);
    s.filters.mip = pickFilter(f, 0, D3DPTFILTERCAPS_MIPFLINEAR);
    const DWORD misc = s.caps.PrimitiveMiscCaps;
    // Without the cap for a winding, culling is off for it, so both sides are drawn.
    s.cullModes.counterClockwise = (misc & D3DPMISCCAPS_CULLCCW) ? D3DCULL_CCW : D3DCULL_NONE;
    s.cullModes.clockwise = (misc & D3DPMISCCAPS_CULLCW) ? D3DCULL_CW : D3DCULL_NONE;
}

// Hooks are optional; a null one is skipped.
void call(void (*hook)())
{
    if (hook)
        hook();
}

// The engine's baseline device state, set on every restore.
void applyBaselineStates(DeviceState& s)
{
    IDirect3DDevice9* d = s.device.get();
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    // With GREATEREQUAL, a pixel passes the alpha test from 0x60 = 96 of 255 upwards.
    d->SetRenderState(D3DRS_ALPHAREF, 0x60);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    for (DWORD sampler = 0; sampler < 8; ++sampler) {
        d->SetSamplerState(sampler, D3DSAMP_MAXANISOTROPY, s.caps.MaxAnisotropy);
        d->SetSamplerState(sampler, D3DSAMP_MAGFILTER, s.filters.mag);
        d->SetSamplerState(sampler, D3DSAMP_MINFILTER, s.filters.min);
        d->SetSamplerState(sampler, D3DSAMP_MIPFILTER, s.filters.mip);
        d->SetSamplerState(sampler, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        d->SetSamplerState(sampler, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
        d->SetSamplerState(sampler, D3DSAMP_ADDRESSW, D3DTADDRESS_WRAP);
    }
    d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    d->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    d->SetRenderState(D3DRS_NORMALIZENORMALS, FALSE);
    d->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    d->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    d->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_COLOR1);
    // Doubles the product of texture and lit colour, so a texture value of 0.5 under full light
    // comes out as 1.0.
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
}

} // namespace

// A hook set after setDevice misses initDefines for that device, so modules fill these in
// beforehand.
DeviceHooks& deviceHooks()
{
    return state().hooks;
}
IDirect3DDevice9* getDevice()
{
    return state().device.get();
}
const ComPtr<IDirect3DDevice9>& device()
{
    return state().device;
}
const ComPtr<IDirect3D9>& direct3D()
{
    return state().direct3D;
}
const D3DCAPS9& getDeviceCaps()
{
    return state().caps;
}
const D3DDEVICE_CREATION_PARAMETERS& getCreationParameters()
{
    return state().creation;
}
const D3DSURFACE_DESC& getBackBufferDesc()
{
    return state().backBuffer;
}
const DefaultFilters& getDefaultFilters()
{
    return state().filters;
}
const DeviceCullModes& getDeviceCullModes()
{
    return state().cullModes;
}
TextureSettings& textureSettings()
{
    return state().textures;
}
uint32_t getEngineCharset()
{
    return state().charset;
}
void setEngineCharset(uint32_t charset)
{
    state().charset = charset;
}
bool isDeviceRestored()
{
    return state().restored;
}
bool isInScene()
{
    return state().inScene;
}
float getFogDensity()
{
    return state().fogDensity;
}
CD3DViewport& viewportRecord()
{
    return state().viewport;
}

void registerDeviceNotify(ID3DDeviceNotify* notify, int group)
{
    if (!notify)
        return;
    DeviceState& s = state();
    // Create always comes before reset. Both flags change before the walks that bring objects up,
    // so an object registered inside such a walk gets its events here and the walk's snapshot
    // leaves it out.
    if (s.device)
        notify->onCreateDevice();
    if (s.restored)
        notify->onResetDevice();
    addToGroup(notify, group);
}

void unregisterDeviceNotify(ID3DDeviceNotify* notify, int group)
{
    if (!notify)
        return;
    if (!isExiting()) {
        // An object that was never entered has received no events and gets none now.
        if (!isInGroup(notify, group))
            return;
        // Left before the events below, so a walk in progress does not call the object again.
        removeFromGroup(notify, group);
    }
    DeviceState& s = state();
    // The mirror of registering: lost first, then destroy, each just when its counterpart applies
    // to the current state.
    if (s.restored)
        notify->onLostDevice();
    if (s.device)
        notify->onDestroyDevice();
}

void setDevice(IDirect3DDevice9* newDevice)
{
    DeviceState& s = state();
    if (s.device == newDevice)
        return;
    // Must run while the old device is still held: default-pool resources have to go before the
    // objects that own them get onDestroyDevice.
    setDeviceRestored(false);
    if (s.device) {
        forEachInGroup(DeviceGroupResources, &ID3DDeviceNotify::onDestroyDevice);
        forEachInGroup(DeviceGroupEffects, &ID3DDeviceNotify::onDestroyDevice);
        call(s.hooks.clearDefines);
        call(s.hooks.releaseQuadIndices);
        s.direct3D.reset();
    }
    // The new device is stored before any create event, since the handlers fetch it through
    // getDevice. It stays unrestored until setDeviceRestored(true).
    s.device = ComPtr<IDirect3DDevice9>(newDevice);
    if (!newDevice) {
        s.inScene = false;
        return;
    }
    IDirect3D9* d3d = nullptr;
    newDevice->GetDirect3D(&d3d);
    // GetDirect3D returns a counted reference, which attach takes over.
    s.direct3D = ComPtr<IDirect3D9>::attach(d3d);
    s.caps = {};
    newDevice->GetDeviceCaps(&s.caps);
    s.creation = {};
    newDevice->GetCreationParameters(&s.creation);
    readBackBufferDesc(s);
    // Needs the caps read above; the define hook and the create events follow, so they find
    // filters and cull modes ready.
    deriveFromCaps(s);
    call(s.hooks.initDefines);
    forEachInGroup(DeviceGroupEffects, &ID3DDeviceNotify::onCreateDevice);
    forEachInGroup(DeviceGroupResources, &ID3DDeviceNotify::onCreateDevice);
}

void setDeviceRestored(bool restored)
{
    DeviceState& s = state();
    if (restored == s.restored)
        return;
    // Set before the walks, so an object that registers or unregisters inside an event is treated
    // by the new state. Passing true needs a device, as the steps below use it directly.
    s.restored = restored;
    if (restored) {
        applyBaselineStates(s);
        setWorldTransformOwner(kNoWorldTransformOwner);
        // Read again because Reset may have changed the size. After a change from 800 x 600 to
        // 1024 x 768 the viewport becomes 0, 0, 1024, 768 with depth 0 to 1.
        readBackBufferDesc(s);
        s.viewport.viewport = {0, 0, s.backBuffer.Width, s.backBuffer.Height, 0.0f, 1.0f};
        setViewport();
        // The shared buffers exist before any onResetDevice and are released after the last
        // onLostDevice, so handlers can use them in both.
        call(s.hooks.createDynamicBuffers);
        forEachInGroup(DeviceGroupEffects, &ID3DDeviceNotify::onResetDevice);
        forEachInGroup(DeviceGroupResources, &ID3DDeviceNotify::onResetDevice);
    } else {
        forEachInGroup(DeviceGroupResources, &ID3DDeviceNotify::onLostDevice);
        forEachInGroup(DeviceGroupEffects, &ID3DDeviceNotify::onLostDevice);
        call(s.hooks.releaseDynamicBuffers);
    }
}

void beginScene()
{
    DeviceState& s = state();
    if (s.inScene)
        return;
    s.device->BeginScene();
    s.inScene = true;
}

void endScene()
{
    DeviceState& s = state();
    if (!s.inScene)
        return;
    s.device->EndScene();
    s.inScene = false;
}

void setInScene(bool inScene)
{
    state().inScene = inScene;
}

HRESULT setFogDensity(float density)
{
    DWORD bits;
    // SetRenderState takes a DWORD, so the float's bits are passed unchanged: 1.0f goes in as
    // 0x3F800000, where a cast would give 1.
    std::memcpy(&bits, &density, sizeof bits);
    const HRESULT hr = state().device->SetRenderState(D3DRS_FOGDENSITY, bits);
    state().fogDensity = density;
    return hr;
}

void setViewport()
{
    DeviceState& s = state();
    s.device->SetViewport(&s.viewport.viewport);
    // Dependants are told after the device has the new viewport.
    s.viewport.invalidate();
}

HRESULT checkTextureRequirements(UINT* width, UINT* height, UINT* mipLevels, DWORD usage, D3DFORMAT* format,
                                 D3DPOOL pool)
{
    DeviceState& s = state();
    HRESULT r = D3DXCheckTextureRequirements(s.device.get(), width, height, mipLevels, usage, format, pool);
    // Without automatic mip generation the D3DX answer stands. With it, format must not be null,
    // as it is read below.
    if (!(usage & D3DUSAGE_AUTOGENMIPMAP) || FAILED(r))
        return r;
    // D3DOK_NOAUTOGEN is a success code, so callers must compare for it; SUCCEEDED alone does not
    // show it.
    if (!s.textures.autoGenMipMaps || !(s.caps.Caps2 & D3DCAPS2_CANAUTOGENMIPMAP))
        return D3DOK_NOAUTOGEN;
    // Asks about the format as D3DX may have just adjusted it, not the one the caller passed in.
    r = s.direct3D->CheckDeviceFormat(s.caps.AdapterOrdinal, s.caps.DeviceType, s.backBuffer.Format, usage,
                                      D3DRTYPE_TEXTURE, *format);
    if (r == D3DOK_NOAUTOGEN)
        return r;
    if (mipLevels)
        *mipLevels = 0; // a full chain generated by the hardware
    return r;
}

} // namespace Tk3D
