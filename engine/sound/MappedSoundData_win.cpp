/*
 * Builds a DirectSound buffer from mapped wave bytes when the device event arrives and publishes
 * it as the value; evaluation leaves the buffer alone.
 */
#include "engine/sound/MappedSoundData_win.h"

#include "engine/core/ComPtr.h"
#include "engine/sound/SoundSystem_win.h"
#include "engine/sound/WaveSoundBuffer_win.h"

namespace Tk3D {

JMappedSoundData::JMappedSoundData(JMappedMemory* wave) : m_wave(wave)
{
    // DirectSound checks dwSize, so it must be set before the description is used.
    m_desc.dwSize = sizeof m_desc;
}

JMappedSoundData::JMappedSoundData(const JMappedSoundData& source, CloneMap* map)
    : JSoundBufferValue(source, map), m_wave(source.m_wave), m_desc(source.m_desc)
{
}

void JMappedSoundData::evaluate()
{
    validateIfChanged();
    setValid(true);
}

void JMappedSoundData::onSoundDeviceCreated()
{
    IDirectSound8* device = currentSoundDevice();
    if (!device)
        throwComError(E_POINTER);
    ComPtr<IDirectSoundBuffer> buffer;
    if (m_wave) {
        const JMappedMemory& wave = *m_wave; // read-only access
        buffer = createWaveSoundBuffer(device, wave.getData(), wave.getSize(), soundHardwareAcceleration(),
                                       soundDeviceCaps(), m_desc);
        // The samples now live in the buffer.
        m_wave->unmap();
    }
    ComPtr<IDirectSoundBuffer8> buffer8;
    if (buffer) {
        // A buffer without the newer interface counts as no buffer, while other failures throw.
        const HRESULT hr = buffer->QueryInterface(IID_IDirectSoundBuffer8, reinterpret_cast<void**>(buffer8.put()));
        if (FAILED(hr) && hr != E_NOINTERFACE)
            throwComError(hr);
    }
    // Without a wave or a usable buffer this stores null, replacing the earlier value.
    setValue(buffer8.get());
}

} // namespace Tk3D
