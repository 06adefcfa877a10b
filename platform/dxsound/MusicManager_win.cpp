#include "platform/dxsound/MusicManager_win.h"

#include <dmusici.h>

namespace Tk3D {

CMusicManager::~CMusicManager()
{
    shutDown();
}

HRESULT CMusicManager::Initialize(HWND window, DWORD performanceChannels, DWORD defaultPathType,
                                  IDirectSound* directSound)
{
    shutDown();
    HRESULT hr = CoCreateInstance(CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectMusicLoader8,
                                  reinterpret_cast<void**>(&m_loader));
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(CLSID_DirectMusicPerformance, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectMusicPerformance8,
                              reinterpret_cast<void**>(&m_performance));
    if (SUCCEEDED(hr)) {
        IDirectSound* device = directSound;
        hr = m_performance->InitAudio(nullptr, &device, window, defaultPathType, performanceChannels, DMUS_AUDIOF_ALL,
                                      nullptr);
        m_audioInitialised = SUCCEEDED(hr);
    }
    if (FAILED(hr))
        shutDown();
    return hr;
}

void CMusicManager::shutDown()
{
    if (m_performance) {
        if (m_audioInitialised)
            m_performance->CloseDown();
        m_performance->Release();
        m_performance = nullptr;
    }
    m_audioInitialised = false;
    if (m_loader) {
        m_loader->Release();
        m_loader = nullptr;
    }
}

} // namespace Tk3D
