/*
 * Turns a wave held in memory into a filled DirectSound buffer. The wave is parsed first, its
 * channel count and the device caps choose the creation flags, and the new buffer is then locked
 * as a whole and filled. A lock may come back as two regions, so fillRegion runs once for each,
 * and the second call goes on where the first stopped reading.
 */
#include "engine/sound/WaveSoundBuffer_win.h"

#include <algorithm>
#include <cstring>

#include "platform/dxsound/WaveFile.h"
#include "platform/dxsound/WaveFormatEx_win.h"

namespace Tk3D {

namespace {

constexpr DWORD kMonoFlags = DSBCAPS_MUTE3DATMAXDISTANCE | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRL3D;
constexpr DWORD kStereoFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY;

// Reads samples into one locked region; silence fills whatever the wave does not deliver.
void fillRegion(CWaveFile& wave, void* region, DWORD bytes, uint8_t silence)
{
    if (!region || bytes == 0)
        return;
    auto* dest = static_cast<uint8_t*>(region);
    const size_t read = wave.Read(dest, bytes);
    if (read < bytes)
        std::memset(dest + read, silence, bytes - read);
}

} // namespace

DWORD waveBufferFlags(uint16_t channels, bool hardwareAcceleration, const DSCAPS& caps)
{
    const bool mono = channels == 1;
    const DWORD hardwareBuffers = mono ? caps.dwMaxHw3DStaticBuffers : caps.dwMaxHwMixingStaticBuffers;
    const DWORD location = hardwareAcceleration && hardwareBuffers != 0 ? DSBCAPS_LOCDEFER : DSBCAPS_LOCSOFTWARE;
    return location | (mono ? kMonoFlags : kStereoFlags);
}

ComPtr<IDirectSoundBuffer> createWaveSoundBuffer(IDirectSound8* device, const uint8_t* data, std::size_t size,
                                                 bool hardwareAcceleration, const DSCAPS& caps, DSBUFFERDESC& desc)
{
    desc = DSBUFFERDESC{};
    desc.dwSize = sizeof desc;
    CWaveFile wave;
    if (!device || wave.OpenFromMemory(data, size) != WaveError::None)
        return nullptr;
    CWaveFormatEx format(wave.GetFormat());
    desc.dwBufferBytes = wave.GetSize();
    desc.lpwfxFormat = format.get();
    desc.dwFlags = waveBufferFlags(wave.GetFormat().channels, hardwareAcceleration, caps);

    ComPtr<IDirectSoundBuffer> buffer;
    const HRESULT created = device->CreateSoundBuffer(&desc, buffer.put(), nullptr);
    // The format dies with this call while desc belongs to the caller, so the pointer is cleared
    // ahead of the returns that follow, failed ones included.
    desc.lpwfxFormat = nullptr;
    if (FAILED(created) || !buffer)
        return nullptr;

    void* first = nullptr;
    void* second = nullptr;
    DWORD firstBytes = 0, secondBytes = 0;
    if (FAILED(buffer->Lock(0, desc.dwBufferBytes, &first, &firstBytes, &second, &secondBytes, 0)) || !first)
        return nullptr;
    // Never more than the buffer was made for, whatever the lock reports.
    const DWORD firstFill = std::min<DWORD>(firstBytes, desc.dwBufferBytes);
    // With a 1000-byte buffer and a reported first region of 1200 bytes, the first fill is 1000
    // and the second 0, so the subtraction cannot wrap below zero.
    const DWORD secondFill = std::min<DWORD>(secondBytes, desc.dwBufferBytes - firstFill);
    // 8-bit wave samples are unsigned with their middle at 0x80, while wider ones are signed
    // around 0.
    const uint8_t silence = wave.GetFormat().bitsPerSample == 8 ? 0x80 : 0x00;
    fillRegion(wave, first, firstFill, silence);
    fillRegion(wave, second, secondFill, silence);
    buffer->Unlock(first, firstBytes, second, secondBytes);
    return buffer;
}

} // namespace Tk3D
