// A DirectSound buffer holding the decoded samples of a RIFF/WAVE resource.
#pragma once

#include "platform/dxsound/DirectSound_win.h"

#include <cstddef>
#include <cstdint>

#include "engine/core/ComPtr.h"

namespace Tk3D {

// Creation flags of a sound data buffer: mono data is 3D-capable, stereo data is not; the location
// is deferred to play time when hardware acceleration is on and the device has hardware buffers of
// that kind, otherwise the buffer is made in software.
DWORD waveBufferFlags(uint16_t channels, bool hardwareAcceleration, const DSCAPS& caps);

// Creates a buffer on `device` for the wave in [wave, wave + size) and fills it with its samples,
// padding what could not be read with silence. Returns null (the sound stays silent) when the wave
// is malformed or DirectSound refuses to create or lock the buffer. `desc` receives the description
// that was used; its format pointer is cleared, since the format does not outlive the call.
ComPtr<IDirectSoundBuffer> createWaveSoundBuffer(IDirectSound8* device, const uint8_t* wave, std::size_t size,
                                                 bool hardwareAcceleration, const DSCAPS& caps, DSBUFFERDESC& desc);

} // namespace Tk3D
