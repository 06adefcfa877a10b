// The music manager that the sound system owns: a DirectMusic loader and performance bound to the
// sound device, segments made from music held in memory, the performance's notifications and its
// master volume.
//
//   CMusicSegment* segment = nullptr;
//   if (SUCCEEDED(manager.CreateSegmentFromMemory(&segment, bytes, size))) {
//       segment->AddNotificationType(GUID_NOTIFICATION_SEGMENT);
//       segment->Play();
//   }
//   ...each frame: while (manager.GetNotificationPMsg(&msg) == S_OK) { ...; manager.FreePMsg(msg); }
//
// A segment keeps a pointer to the bytes it was made from: they stay in place while it lives.
#pragma once

#include "platform/dxsound/DirectSound_win.h"

struct IDirectMusicLoader8;
struct IDirectMusicPerformance8;
struct IDirectMusicSegment8;
struct _DMUS_NOTIFICATION_PMSG;

namespace Tk3D {

class CMusicManager;

// One segment, its instruments downloaded to the performance that made it.
class CMusicSegment {
public:
    CMusicSegment(const CMusicSegment&) = delete;
    CMusicSegment& operator=(const CMusicSegment&) = delete;
    // Stops nothing: unloads the instruments, drops the loader's cached copy and releases the
    // segment.
    ~CMusicSegment();

    // Plays the segment as the primary segment on the performance's default audio path.
    HRESULT Play(DWORD flags = 0);
    // Stops every playing instance of the segment.
    HRESULT Stop(DWORD flags = 0);
    HRESULT AddNotificationType(REFGUID type);
    HRESULT RemoveNotificationType(REFGUID type);

    IDirectMusicSegment8* GetSegment() const { return m_segment; }

private:
    friend class CMusicManager;
    CMusicSegment(CMusicManager& manager, IDirectMusicSegment8* segment, bool downloaded);

    CMusicManager& m_manager;
    IDirectMusicSegment8* m_segment;
    bool m_downloaded;
};

class CMusicManager {
public:
    CMusicManager() = default;
    CMusicManager(const CMusicManager&) = delete;
    CMusicManager& operator=(const CMusicManager&) = delete;
    // Closes the performance down and releases the loader and the performance.
    ~CMusicManager();

    // Creates the loader and the performance and initialises the performance's audio with a
    // default audio path of the given type and channel count, on `directSound` (or a device of
    // DirectMusic's own choice when null) and for `window`. Returns S_OK or the failing code;
    // after a failure the manager holds nothing.
    HRESULT Initialize(HWND window, DWORD performanceChannels, DWORD defaultPathType, IDirectSound* directSound);

    // Makes a segment of the music file in [data, data + size) (a wave or any form the loader
    // reads), downloading its instruments when asked; `isMidi` marks a standard MIDI file. The
    // bytes must outlive the segment. On failure *out is null and the loader's code is returned
    // (E_POINTER for a null out or data, E_FAIL without a performance).
    HRESULT CreateSegmentFromMemory(CMusicSegment** out, const void* data, DWORD size, bool downloadInstruments = true,
                                    bool isMidi = false);

    // The next pending notification: S_OK with *msg set, S_FALSE when none is pending. Each one
    // taken is given back with FreePMsg.
    HRESULT GetNotificationPMsg(_DMUS_NOTIFICATION_PMSG** msg);
    HRESULT FreePMsg(_DMUS_NOTIFICATION_PMSG* msg);
    // The performance's master volume, in hundredths of a decibel.
    HRESULT SetMasterVolume(long hundredthsDb);

    IDirectMusicLoader8* GetLoader() const { return m_loader; }
    IDirectMusicPerformance8* GetPerformance() const { return m_performance; }

private:
    void shutDown();

    IDirectMusicLoader8* m_loader = nullptr;
    IDirectMusicPerformance8* m_performance = nullptr;
    bool m_audioInitialised = false;
};

} // namespace Tk3D
