/*
 * Builds what the sound tests run on: one window shared by the tests, a DirectSound device,
 * generated wave and MIDI bytes, and data buffers filled from such waves. FakeDirectSound sits
 * between the code under test and a real device: each call is forwarded unless a flag makes it
 * fail, so one failure can be provoked at a time. BoundSoundTest creates the device, binds the
 * sound system to it before each test and unbinds it afterwards, so tests built on it find a
 * working device already in place.
 */
#include "engine/sound/tests/SoundTestSupport_win.h"

#include "engine/core/ComObject_win.h"
#include "engine/core/tests/ComForTests_win.h"
#include "engine/sound/WaveSoundBuffer_win.h"

namespace Tk3D::Testing {

namespace {

// A buffer that exists but cannot be locked: every call other than IUnknown's fails.
class LockFailingBuffer final : public CComObject<IDirectSoundBuffer, IID_IDirectSoundBuffer> {
public:
    HRESULT STDMETHODCALLTYPE GetCaps(LPDSBCAPS) override { return E_FAIL; }
    HRESULT STDMETHODCALLTYPE GetCurrentPosition(LPDWORD, LPDWORD) override { return E_FAIL; }
    HRESULT STDMETHODCALLTYPE GetFormat(LPWAVEFORMATEX, DWORD, LPDWORD) override { return E_FAIL; }
    HRESULT STDMETHODCALLTYPE GetVolume(LPLONG) override { return E_FAIL; }
    HRESULT STDMETHODCALLTYPE GetPan(LPLONG) override { return E_FAIL; }
    HRESULT STDMETHODCALLTYPE GetFrequency(LPDWORD) override { return E_FAIL; }
    HRESULT STDMETHODCALLTYPE GetStatus(LPDWORD) override { return E_FAIL; }
    HRESULT STDMETHODCALLTYPE Initialize(LPDIRECTSOUND, LPCDSBUFFERDESC) override { return E_FAIL; }
    // Restore fails as well, so a caller that answers the lost buffer by restoring it and locking
    // again still gets no memory.
    HRESULT STDMETHODCALLTYPE Lock(DWORD, DWORD, LPVOID*, LPDWORD, LPVOID*, LPDWORD, DWORD) override
    {
        return DSERR_BUFFERLOST;
    }
    HRESULT STDMETHODCALLTYPE Play(DWORD, DWORD, DWORD) override { return E_FAIL; }
    HRESULT STDMETHODCALLTYPE SetCurrentPosition(DWORD) override { return E_FAIL; }
    HRESULT STDMETHODCALLTYPE SetFormat(LPCWAVEFORMATEX) override { return E_FAIL; }
    HRESULT STDMETHODCALLTYPE SetVolume(LONG) override { return E_FAIL; }
    HRESULT STDMETHODCALLTYPE SetPan(LONG) override { return E_FAIL; }
    HRESULT STDMETHODCALLTYPE SetFrequency(DWORD) override { return E_FAIL; }
    HRESULT STDMETHODCALLTYPE Stop() override { return E_FAIL; }
    HRESULT STDMETHODCALLTYPE Unlock(LPVOID, DWORD, LPVOID, DWORD) override { return E_FAIL; }
    HRESULT STDMETHODCALLTYPE Restore() override { return E_FAIL; }
};

Bytes silentWave(uint16_t channels)
{
    const uint32_t rate = 22050;
    // Two bytes per sample and channel make one second: 22050 * 2 * 2 = 88200 bytes for stereo.
    // Zero is silence in signed 16-bit samples.
    return pcmWave(channels, rate, 16, Bytes(rate * 2u * channels, 0));
}

} // namespace

HWND testWindow()
{
    // Created on the first call and shared by every later one. Without WS_VISIBLE the window stays
    // hidden.
    static HWND window = CreateWindowExW(0, L"STATIC", L"sound tests", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr,
                                         nullptr, GetModuleHandleW(nullptr), nullptr);
    return window;
}

ComPtr<IDirectSound8> createTestDevice()
{
    ComPtr<IDirectSound8> device;
    if (FAILED(DirectSoundCreate8(nullptr, device.put(), nullptr)))
        return nullptr;
    // DirectSound wants a cooperative level before buffers may play.
    device->SetCooperativeLevel(testWindow(), DSSCL_PRIORITY);
    return device;
}

Bytes monoWave()
{
    return silentWave(1);
}

Bytes stereoWave()
{
    return silentWave(2);
}

Bytes musicWave(uint32_t ms)
{
    const uint32_t rate = 22050;
    // The product is 32-bit, so ms must not exceed 194783; 1000 ms gives 22050 frames.
    const uint32_t frames = rate * ms / 1000;
    CByteWriter samples;
    for (uint32_t i = 0; i < frames; ++i)
        samples.i16(int16_t((i / 25) % 2 ? 800 : -800)); // a 441 Hz square wave
    return pcmWave(1, rate, 16, samples.take());
}

Bytes midiFile(uint32_t ms)
{
    // 96 ticks per quarter note at the default 500000 microseconds per quarter: 192 ticks a second.
    const uint32_t ticks = ms * 192 / 1000;
    // The events are written first because their byte count has to precede them in the track
    // header.
    CBigEndianByteWriter track;
    track.u8(0x00).u8(0x90).u8(60).u8(100); // note on, middle C
    // The delta time as a variable-length quantity (at most 21 bits here).
    if (ticks >= 0x4000)
        track.u8(uint8_t(0x80 | (ticks >> 14)));
    if (ticks >= 0x80)
        track.u8(uint8_t(0x80 | ((ticks >> 7) & 0x7F)));
    // The last byte has its high bit clear, which ends the quantity. For 1000 ms, 192 ticks become
    // 0x81 0x40: 1 * 128 + 64.
    track.u8(uint8_t(ticks & 0x7F));
    track.u8(0x80).u8(60).u8(0);            // note off
    track.u8(0x00).u8(0xFF).u8(0x2F).u8(0); // end of track
    const Bytes events = track.take();
    CBigEndianByteWriter file;
    file.append("MThd", 4).u32(6).u16(0).u16(1).u16(96);
    file.append("MTrk", 4).u32(uint32_t(events.size())).append(events);
    return file.take();
}

ComPtr<IDirectSoundBuffer8> makeDataBuffer(IDirectSound8* device, const Bytes& wave)
{
    DSCAPS caps{};
    // GetCaps needs the structure's size filled in beforehand.
    caps.dwSize = sizeof caps;
    device->GetCaps(&caps);
    DSBUFFERDESC desc;
    ComPtr<IDirectSoundBuffer> buffer = createWaveSoundBuffer(device, wave.data(), wave.size(), false, caps, desc);
    ComPtr<IDirectSoundBuffer8> buffer8;
    // If creation failed, buffer8 stays null and the caller gets null.
    if (buffer)
        buffer->QueryInterface(IID_IDirectSoundBuffer8, reinterpret_cast<void**>(buffer8.put()));
    return buffer8;
}

HRESULT FakeDirectSound::QueryInterface(REFIID iid, void** out)
{
    // Answers with the fake itself instead of forwarding, or the caller would receive the real
    // device and bypass the failure flags.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDirectSound) || IsEqualIID(iid, IID_IDirectSound8)) {
        *out = this;
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT FakeDirectSound::CreateSoundBuffer(LPCDSBUFFERDESC desc, LPLPDIRECTSOUNDBUFFER out, IUnknown* outer)
{
    const bool primary = desc && (desc->dwFlags & DSBCAPS_PRIMARYBUFFER);
    // Recorded before the failure check, so refused requests are listed too.
    if (primary)
        primaryFlags.push_back(desc->dwFlags);
    if ((primary && failPrimaryBuffer) || (!primary && failSecondaryBuffers)) {
        *out = nullptr;
        return DSERR_OUTOFMEMORY;
    }
    if (!primary && lockFailingBuffers) {
        *out = new LockFailingBuffer;
        return S_OK;
    }
    return m_real->CreateSoundBuffer(desc, out, outer);
}

HRESULT FakeDirectSound::DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original, LPLPDIRECTSOUNDBUFFER out)
{
    if (failDuplicate) {
        *out = nullptr;
        return DSERR_OUTOFMEMORY;
    }
    return m_real->DuplicateSoundBuffer(original, out);
}

void BoundSoundTest::SetUp()
{
    device = createTestDevice();
    ASSERT_TRUE(device) << "DirectSoundCreate8 failed: no sound output";
    initSoundSystem(device.get(), testWindow(), 0, 2, 22050, 16);
    ASSERT_EQ(currentSoundDevice(), device.get());
}

void BoundSoundTest::TearDown()
{
    // A null device unbinds the system while the fixture still holds its own reference to the real
    // one.
    initSoundSystem(nullptr, testWindow(), 1, 2, 22050, 16);
}

} // namespace Tk3D::Testing
