#include "engine/sound/SoundSystem_win.h"

#include <dmusici.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/core/ComPtr.h"
#include "engine/core/RenderStats.h"
#include "engine/sound/SoundVoice_win.h"
#include "platform/dxsound/MusicManager_win.h"

namespace Tk3D {

namespace {

constexpr DWORD kMusicPerformanceChannels = 128;

struct SoundSystemState {
    ComPtr<IDirectSound8> device;
    ComPtr<IDirectSoundBuffer> primary;
    ComPtr<IDirectSound3DListener8> listener;
    std::unique_ptr<CMusicManager> musicManager;
    bool hardwareAcceleration = false;
    DSCAPS caps{};
    LONG savedPrimaryVolume = 0;

    // Per-frame lists of the sweep; kept from frame to frame so that their storage is reused.
    std::vector<CSoundVoice*> finished;
    std::vector<CSoundVoice*> dropped;
    std::vector<int> ranking;
    std::vector<CSoundInfo> ranked;
};

// The process-wide objects are never destroyed: sounds may still leave them during static
// destruction, and DirectSound objects are not released that late (the program unbinds first).
SoundSystemState& state()
{
    static auto* s = new SoundSystemState;
    return *s;
}

bool sameComObject(IUnknown* a, IUnknown* b)
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    ComPtr<IUnknown> ia, ib;
    if (FAILED(a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ia.put()))) ||
        FAILED(b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ib.put()))))
        return false;
    return ia.get() == ib.get();
}

// Tells every registered object, in address order. An object that leaves the registry while the
// others are told (a sound invalidated by its data) is not told any more.
template <class Call>
void tellRegistered(Call call)
{
    const std::vector<IDirectSoundNotify*> snapshot(soundNotifySet().begin(), soundNotifySet().end());
    for (IDirectSoundNotify* target : snapshot)
        if (soundNotifySet().count(target))
            call(target);
}

void tearDown(SoundSystemState& s)
{
    tellRegistered([](IDirectSoundNotify* n) { n->onSoundDeviceLost(); });
    if (s.primary)
        s.primary->SetVolume(s.savedPrimaryVolume);
    s.listener = nullptr;
    s.primary = nullptr;
    s.musicManager.reset();
    // Our one reference goes; whoever else still holds the device keeps it.
    s.device = nullptr;
}

// Sets the system up on the bound device. Returns false when the device has no primary buffer.
bool setUp(SoundSystemState& s, HWND window, uint8_t hardwareAcceleration, uint32_t channels, uint32_t rate,
           uint32_t bits)
{
    s.hardwareAcceleration = hardwareAcceleration != 0;
    s.caps = DSCAPS{};
    s.caps.dwSize = sizeof s.caps;
    s.device->GetCaps(&s.caps);

    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME;
    if (!s.hardwareAcceleration)
        desc.dwFlags |= DSBCAPS_LOCSOFTWARE;
    ComPtr<IDirectSoundBuffer> primary;
    if (FAILED(s.device->CreateSoundBuffer(&desc, primary.put(), nullptr)) || !primary)
        return false;

    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = static_cast<WORD>(channels);
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = static_cast<WORD>(bits);
    format.nBlockAlign = static_cast<WORD>((bits / 8) * channels);
    format.nAvgBytesPerSec = format.nBlockAlign * rate;
    format.cbSize = 0;
    primary->SetFormat(&format);
    s.savedPrimaryVolume = 0;
    primary->GetVolume(&s.savedPrimaryVolume);

    // IDirectSound8 extends IDirectSound; the platform headers declare them apart.
    s.musicManager = std::make_unique<CMusicManager>();
    if (s.musicManager->Initialize(window, kMusicPerformanceChannels, DMUS_APATH_SHARED_STEREOPLUSREVERB,
                                   reinterpret_cast<IDirectSound*>(s.device.get())) != S_OK)
        s.musicManager.reset();

    s.primary = primary;
    const HRESULT hr = primary->QueryInterface(IID_IDirectSound3DListener8, reinterpret_cast<void**>(s.listener.put()));
    if (hr == E_NOINTERFACE)
        s.listener = nullptr;
    else if (FAILED(hr))
        throwComError(hr);

    tellRegistered([](IDirectSoundNotify* n) { n->onSoundDeviceCreated(); });
    return true;
}

} // namespace

std::set<IDirectSoundNotify*>& soundNotifySet()
{
    static auto* set = new std::set<IDirectSoundNotify*>;
    return *set;
}

std::unordered_map<CSoundVoice*, CSoundInfo>& audibleSoundTable()
{
    static auto* table = new std::unordered_map<CSoundVoice*, CSoundInfo>;
    return *table;
}

void initSoundSystem(IDirectSound8* device, HWND window, uint8_t hardwareAcceleration, uint32_t channels,
                     uint32_t samplesPerSec, uint32_t bitsPerSample)
{
    SoundSystemState& s = state();
    if (sameComObject(device, s.device.get()))
        return;
    if (s.device)
        tearDown(s);
    s.device = ComPtr<IDirectSound8>(device);
    if (s.device && !setUp(s, window, hardwareAcceleration, channels, samplesPerSec, bitsPerSample)) {
        // No primary buffer: stay unbound and let the program run silent.
        s.musicManager.reset();
        s.device = nullptr;
    }
}

IDirectSound8* getSoundDevice()
{
    IDirectSound8* device = state().device.get();
    if (device)
        device->AddRef();
    return device;
}

IDirectSoundBuffer* getPrimarySoundBuffer()
{
    IDirectSoundBuffer* primary = state().primary.get();
    if (primary)
        primary->AddRef();
    return primary;
}

CMusicManager* getMusicManager()
{
    return state().musicManager.get();
}

IDirectSound8* currentSoundDevice()
{
    return state().device.get();
}

bool soundHardwareAcceleration()
{
    return state().hardwareAcceleration;
}

const DSCAPS& soundDeviceCaps()
{
    return state().caps;
}

void updateSounds()
{
    SoundSystemState& s = state();
    if (!s.device)
        return;
    s.finished.clear();
    s.dropped.clear();
    s.ranking.clear();
    s.ranked.clear();

    // Sort the table's entries into lists first; nothing is called on a sound while the table is
    // being walked, so nothing can change the table under the walk.
    auto& table = audibleSoundTable();
    int n = 0;
    for (auto it = table.begin(); it != table.end();) {
        CSoundVoice* sound = it->first;
        if (sound->stopped && sound->oneShot)
            s.finished.push_back(sound);
        if (sound->rendered) {
            if (!sound->stopped) {
                s.ranking.push_back(n++);
                s.ranked.push_back(it->second);
            }
            sound->rendered = false;
            ++it;
        } else {
            s.dropped.push_back(sound);
            it = table.erase(it);
        }
    }
    for (CSoundVoice* sound : s.dropped) {
        sound->stop();
        sound->setPlaying(false);
    }

    std::size_t kept = s.ranking.size();
    if (kept > maxAudibleSounds) {
        std::sort(s.ranking.begin(), s.ranking.end(),
                  [&](int a, int b) { return s.ranked[a].gain > s.ranked[b].gain; });
        kept = maxAudibleSounds;
    }
    for (std::size_t i = 0; i < s.ranking.size(); ++i) {
        CSoundVoice* sound = s.ranked[s.ranking[i]].sound;
        if (i < kept) {
            const bool playing = (sound->status & DSBSTATUS_PLAYING) != 0;
            sound->setPlaying(playing);
            if (playing)
                renderStats().sounds += 1;
            sound->inBudget = true;
        } else {
            sound->stop();
            sound->setPlaying(false);
            sound->inBudget = false;
        }
    }

    if (s.listener)
        s.listener->CommitDeferredSettings();

    for (CSoundVoice* sound : s.finished)
        sound->removeFromParent();
}

} // namespace Tk3D
