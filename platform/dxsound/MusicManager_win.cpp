/*
 * Loads music from memory through a DirectMusic loader and plays it on a performance. Initialize
 * has to succeed first, as the other calls need the two interfaces it creates. A segment reaches
 * both through its reference to the manager, even in its destructor, so the manager must outlive
 * its segments. After a shutdown the null pointers tell the segments that there is nothing left to
 * play on or unload from.
 */
#include "platform/dxsound/MusicManager_win.h"

#include <dmusici.h>

namespace Tk3D {

// Takes over the caller's reference to `segment` without an AddRef; the destructor releases it.
CMusicSegment::CMusicSegment(CMusicManager& manager, IDirectMusicSegment8* segment, bool downloaded)
    : m_manager(manager), m_segment(segment), m_downloaded(downloaded)
{
}

CMusicSegment::~CMusicSegment()
{
    // Unloading and dropping the cached copy both need the segment pointer, so they come before
    // the final Release. Each is skipped when its interface is gone.
    if (m_downloaded && m_manager.GetPerformance())
        m_segment->Unload(m_manager.GetPerformance());
    if (m_manager.GetLoader())
        m_manager.GetLoader()->ReleaseObjectByUnknown(m_segment);
    m_segment->Release();
}

HRESULT CMusicSegment::Play(DWORD flags)
{
    IDirectMusicPerformance8* performance = m_manager.GetPerformance();
    if (!performance)
        return E_FAIL;
    // The start time is 0 and the null audio path means the default one. No segment state is asked
    // for, so Stop names the segment itself.
    return performance->PlaySegmentEx(m_segment, nullptr, nullptr, flags, 0, nullptr, nullptr, nullptr);
}

HRESULT CMusicSegment::Stop(DWORD flags)
{
    IDirectMusicPerformance8* performance = m_manager.GetPerformance();
    if (!performance)
        return E_FAIL;
    return performance->StopEx(m_segment, 0, flags);
}

HRESULT CMusicSegment::AddNotificationType(REFGUID type)
{
    return m_segment->AddNotificationType(type);
}

HRESULT CMusicSegment::RemoveNotificationType(REFGUID type)
{
    return m_segment->RemoveNotificationType(type);
}

CMusicManager::~CMusicManager()
{
    shutDown();
}

HRESULT CMusicManager::Initialize(HWND window, DWORD performanceChannels, DWORD defaultPathType,
                                  IDirectSound* directSound)
{
    // Lets Initialize be called again without leaking the earlier loader and performance.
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
        // Tells shutDown whether CloseDown is due: a performance whose InitAudio failed is only
        // released.
        m_audioInitialised = SUCCEEDED(hr);
    }
    // Cleans up after whichever step failed; `hr` still holds that step's code, since the later
    // steps were skipped.
    if (FAILED(hr))
        shutDown();
    return hr;
}

HRESULT CMusicManager::CreateSegmentFromMemory(CMusicSegment** out, const void* data, DWORD size,
                                               bool downloadInstruments, bool isMidi)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!data)
        return E_POINTER;
    if (!m_loader || !m_performance)
        return E_FAIL;

    DMUS_OBJECTDESC desc{};
    desc.dwSize = sizeof desc;
    // Names the fields the loader may read: the class and the memory block.
    desc.dwValidData = DMUS_OBJ_CLASS | DMUS_OBJ_MEMORY;
    desc.guidClass = CLSID_DirectMusicSegment;
    desc.pbMemData = static_cast<BYTE*>(const_cast<void*>(data));
    desc.llMemLength = size;
    IDirectMusicSegment8* segment = nullptr;
    HRESULT hr = m_loader->GetObject(&desc, IID_IDirectMusicSegment8, reinterpret_cast<void**>(&segment));
    if (FAILED(hr))
        return hr;
    if (!segment)
        return E_FAIL;

    // Has to come before the download, because it changes which instruments the segment asks for.
    // 0xFFFFFFFF addresses all track groups.
    if (isMidi)
        segment->SetParam(GUID_StandardMIDIFile, 0xFFFFFFFF, 0, 0, nullptr);
    bool downloaded = false;
    if (downloadInstruments) {
        hr = segment->Download(m_performance);
        if (FAILED(hr)) {
            // No CMusicSegment exists yet to clean up, so both the loader's reference and this one
            // are dropped here.
            m_loader->ReleaseObjectByUnknown(segment);
            segment->Release();
            return hr;
        }
        downloaded = true;
    }
    *out = new CMusicSegment(*this, segment, downloaded);
    return S_OK;
}

HRESULT CMusicManager::GetNotificationPMsg(DMUS_NOTIFICATION_PMSG** msg)
{
    if (!msg)
        return E_POINTER;
    *msg = nullptr;
    // Not an error code: a loop that polls while the answer is S_OK simply ends.
    if (!m_performance)
        return S_FALSE;
    return m_performance->GetNotificationPMsg(msg);
}

HRESULT CMusicManager::FreePMsg(DMUS_NOTIFICATION_PMSG* msg)
{
    if (!msg || !m_performance)
        return E_POINTER;
    // The cast holds because a notification message begins with the fields common to all DMUS_PMSG
    // messages.
    return m_performance->FreePMsg(reinterpret_cast<DMUS_PMSG*>(msg));
}

HRESULT CMusicManager::SetMasterVolume(long hundredthsDb)
{
    if (!m_performance)
        return E_FAIL;
    return m_performance->SetGlobalParam(GUID_PerfMasterVolume, &hundredthsDb, sizeof hundredthsDb);
}

// CloseDown must precede the performance's last Release. The pointers are cleared, so a second
// call does nothing.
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
