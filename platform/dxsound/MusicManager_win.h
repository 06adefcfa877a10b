// The music manager that the sound system owns: a DirectMusic loader and performance bound to the
// sound device. Only its set-up and shut-down are provided here; playing music builds on it.
#pragma once

#include "platform/dxsound/DirectSound_win.h"

struct IDirectMusicLoader8;
struct IDirectMusicPerformance8;

namespace Tk3D {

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

    IDirectMusicLoader8* GetLoader() const { return m_loader; }
    IDirectMusicPerformance8* GetPerformance() const { return m_performance; }

private:
    void shutDown();

    IDirectMusicLoader8* m_loader = nullptr;
    IDirectMusicPerformance8* m_performance = nullptr;
    bool m_audioInitialised = false;
};

} // namespace Tk3D
