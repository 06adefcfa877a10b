// The engine's Direct3D device and the state derived from it.
#pragma once

#include <d3d9.h>

#include <cstdint>

#include "engine/core/ComPtr.h"
#include "engine/core/DependentObject.h"
#include "engine/device/DeviceNotify.h"

namespace Tk3D {

// The current device viewport. Values that depend on the viewport (projections, screen-space
// sizes) are its dependants.
class CD3DViewport : public CDependentObject {
public:
    CD3DViewport() : CDependentObject(false), viewport{} {}
    explicit CD3DViewport(const D3DVIEWPORT9& vp) : CDependentObject(false), viewport(vp) {}
    D3DVIEWPORT9 viewport;
};

struct DefaultFilters {
    D3DTEXTUREFILTERTYPE mag = D3DTEXF_NONE;
    D3DTEXTUREFILTERTYPE min = D3DTEXF_NONE;
    D3DTEXTUREFILTERTYPE mip = D3DTEXF_NONE;
};

struct DeviceCullModes {
    D3DCULL counterClockwise = static_cast<D3DCULL>(0);
    D3DCULL clockwise = static_cast<D3DCULL>(0);
};

// The texture settings of the engine section of the settings file.
struct TextureSettings {
    bool autoGenMipMaps = false;
    int32_t compression = 0;
    int32_t resDegradation = 0;
};

// Hooks through which modules that own device-wide objects take part in device changes.
struct DeviceHooks {
    void (*initDefines)() = nullptr;           // a device was set: start the effect define list
    void (*clearDefines)() = nullptr;          // the device goes: free the define list
    void (*releaseQuadIndices)() = nullptr;    // the device goes: release the quad index buffer
    void (*createDynamicBuffers)() = nullptr;  // restored: re-create the shared dynamic buffers
    void (*releaseDynamicBuffers)() = nullptr; // lost: release them
};
DeviceHooks& deviceHooks();

// The device, or null. Use through ComPtr: a call through a null device raises E_POINTER.
IDirect3DDevice9* getDevice();
const ComPtr<IDirect3DDevice9>& device();
const ComPtr<IDirect3D9>& direct3D();
const D3DCAPS9& getDeviceCaps();
const D3DDEVICE_CREATION_PARAMETERS& getCreationParameters();
const D3DSURFACE_DESC& getBackBufferDesc();
const DefaultFilters& getDefaultFilters();
const DeviceCullModes& getDeviceCullModes();
TextureSettings& textureSettings();

// The Windows character set used by the loading screen and every font value.
uint32_t getEngineCharset();
void setEngineCharset(uint32_t charset);

// A new device or none: see the device event groups.
void setDevice(IDirect3DDevice9* device);
// The device's objects are restored (true) or lost (false). Restoring also puts the device into the
// engine's baseline state.
void setDeviceRestored(bool restored);
bool isDeviceRestored();

// Opens a Direct3D scene unless one is open; drawing code calls it before its first draw.
void beginScene();
// Closes the open scene, if any.
void endScene();
bool isInScene();
// Records that a scene was opened (true) or closed (false) by another object, such as a renderer
// of environment maps, so that beginScene and endScene do not open or close one again.
void setInScene(bool inScene);

// Sets D3DRS_FOGDENSITY and stores it; returns the device's result.
HRESULT setFogDensity(float density);
float getFogDensity();

// The current viewport record. Change its viewport and call setViewport to apply it.
CD3DViewport& viewportRecord();
void setViewport();

// Texture format check with the engine's rules for hardware mip generation: returns
// D3DOK_NOAUTOGEN when the caller must build the mip levels itself.
HRESULT checkTextureRequirements(UINT* width, UINT* height, UINT* mipLevels, DWORD usage, D3DFORMAT* format,
                                 D3DPOOL pool);

} // namespace Tk3D
