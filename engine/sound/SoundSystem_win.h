// The engine's one set of DirectSound objects: the device, its primary buffer, the 3D listener and
// the music manager; the registry of objects that follow device changes; the audible-sound table
// and the per-frame voice budget that keeps the 64 loudest sounds playing.
#pragma once

#include "platform/dxsound/DirectSound_win.h"

#include <cstdint>
#include <set>
#include <unordered_map>

#include "engine/sound/SoundNotify.h"

namespace Tk3D {

class CMusicManager;
class CSoundVoice;

// A sound rendered in a recent frame and how loud it was estimated when it entered the table.
struct CSoundInfo {
    CSoundVoice* sound = nullptr;
    float gain = 0.0f;
};

constexpr std::size_t maxAudibleSounds = 64;

// Binds the sound system to `device` (tearing down the current one first), or unbinds it when
// `device` is null. Binding the current device again changes nothing. A device on which no primary
// buffer can be made is not bound: the program then runs silent.
void initSoundSystem(IDirectSound8* device, HWND window, uint8_t hardwareAcceleration, uint32_t channels,
                     uint32_t samplesPerSec, uint32_t bitsPerSample);

// The current device / primary buffer with a reference added for the caller, or null.
IDirectSound8* getSoundDevice();
IDirectSoundBuffer* getPrimarySoundBuffer();
// The music manager (not counted), or null.
CMusicManager* getMusicManager();

// The per-frame sweep of the audible-sound table and the voice budget; runs after the scene render.
void updateSounds();

// The current device without a reference added (null when unbound).
IDirectSound8* currentSoundDevice();
// The hardware acceleration flag and the device capabilities of the last set-up.
bool soundHardwareAcceleration();
const DSCAPS& soundDeviceCaps();

// Objects told about device changes, in address order.
std::set<IDirectSoundNotify*>& soundNotifySet();
// Sounds rendered in recent frames, keyed by their voice.
std::unordered_map<CSoundVoice*, CSoundInfo>& audibleSoundTable();

} // namespace Tk3D
