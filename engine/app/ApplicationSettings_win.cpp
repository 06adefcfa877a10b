// Settings of the application frame: the engine section of the settings file, the device list, and
// applying the audio and video settings to the running program.
#include "engine/app/Application_win.h"

#include <mmsystem.h>
#include <dsound.h>

#include "engine/app/ErrorLog_win.h"
#include "engine/device/Device_win.h"
#include "engine/sound/SoundSystem_win.h"
#include "engine/text/StructuredDataText.h"

namespace Tk3D {

// Seeds a temporary with the engine's present texture settings, so that keys missing from the file
// leave them as they are. They are written back only after the whole section has been read, while
// the application and terrain settings are filled directly.
void CApplication::readConfig(CStructuredDataText& reader)
{
    TextureSettings& engine = textureSettings();
    EngineTextureConfig textures{engine.autoGenMipMaps, engine.compression, engine.resDegradation};
    readEngineConfig(reader, settings, textures, terraSettings());
    engine.autoGenMipMaps = textures.autoGenMipMaps;
    engine.compression = textures.textureCompression;
    engine.resDegradation = textures.textureResDegradation;
}

// Needs a live m_d3d. Besides filling the list it sets m_windowed from the device that was
// selected, not from the setting, and the window style, cursor handling and present parameters
// follow that choice.
HRESULT CApplication::buildDeviceList()
{
    if (enumerateDisplayModes(m_adapters, m_d3d.get()) == 0) {
        appendErrorLogLine("CApplication::buildDeviceList", "no adapter has a usable device and display mode (E_FAIL)");
        return E_FAIL;
    }
    m_currentAdapter = selectDisplayMode(m_adapters, settings);
    const D3DAdapterInfo& adapter = m_adapters[m_currentAdapter];
    m_windowed = adapter.devices[adapter.currentDevice].windowed != FALSE;
    return S_OK;
}

void CApplication::applyAudioSettings()
{
    // Starts from a sound system without a DirectSound object, so each early exit below leaves the
    // program running in that state.
    initSoundSystem(nullptr, m_window, 1, 2, 22050, 16);
    if (!m_window)
        return;
    IDirectSound8* sound = nullptr;
    if (FAILED(DirectSoundCreate8(nullptr, &sound, nullptr)) || !sound)
        return;
    // The priority level is what allows a DirectSound client to set the format of the primary
    // buffer.
    if (SUCCEEDED(sound->SetCooperativeLevel(m_window, DSSCL_PRIORITY)))
        initSoundSystem(sound, m_window, settings.hwAccel ? 1 : 0, settings.channels, settings.samplesPerSec,
                        settings.bitsPerSample);
    sound->Release(); // the sound system keeps its own reference
}

// Without recreate, a living device is only reset. If that Reset fails, control falls through to
// the full path below, which destroys the device and builds a new one.
void CApplication::applyVideoSettings(bool recreate, bool redrawLoadingScreen)
{
    if (!recreate && m_device) {
        HRESULT hr = buildDeviceList();
        if (FAILED(hr)) {
            m_d3d.reset();
            reportError(hr);
            return;
        }
        setDeviceRestored(false);
        // Done before Reset, which Direct3D 9 refuses while any resource of the default pool is
        // still alive.
        releaseSplashSurface();
        buildPresentParameters();
        // Reset may write into the structure it is given, so m_present takes the result over only
        // on success.
        D3DPRESENT_PARAMETERS params = m_present;
        if (SUCCEEDED(m_device->Reset(&params))) {
            m_present = params;
            readBackBufferDesc();
            if (redrawLoadingScreen)
                resetLoadingScreen();
            setupWindowAndCursor();
            setDeviceRestored(true);
            return;
        }
    }
    // Destroys the device but leaves m_d3d in place, because the enumeration that follows needs
    // it.
    cleanup();
    HRESULT hr = buildDeviceList();
    if (SUCCEEDED(hr))
        hr = initialize3DEnvironment();
    if (FAILED(hr)) {
        m_d3d.reset();
        reportError(hr);
        return;
    }
    m_active = m_ready = true;
}

} // namespace Tk3D
