// What the sound tests share: COM, a hidden window, a real DirectSound device, test voices, sound
// buffers made from generated waves, and stand-ins of DirectSound objects that fail on purpose.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "engine/core/ComPtr.h"
#include "engine/sound/SoundSystem_win.h"
#include "engine/sound/SoundVoice_win.h"
#include "platform/dxsound/tests/WaveBuilder.h"

namespace Tk3D::Testing {

HWND testWindow();

// A DirectSound device on the default output, at priority level for the test window; null when
// the machine has no sound output (the tests that need one then fail with a clear message).
ComPtr<IDirectSound8> createTestDevice();

// A sound buffer holding `wave`, made on `device` like a sound data value makes it.
ComPtr<IDirectSoundBuffer8> makeDataBuffer(IDirectSound8* device, const Bytes& wave);
// One second of 16-bit mono / stereo silence at 22050 Hz.
Bytes monoWave();
Bytes stereoWave();
// Music files for DirectMusic: a 16-bit mono wave of `ms` milliseconds of a quiet tone, and a
// standard MIDI file (format 0, 120 beats per minute) of one note lasting `ms` milliseconds.
Bytes musicWave(uint32_t ms);
Bytes midiFile(uint32_t ms);

// A voice placed by a fixed to-camera matrix (none: at the camera) that records what the budget
// does with it.
class TestVoice : public CSoundVoice {
public:
    ~TestVoice() override = default;
    const CMatrix* voiceToCamera() override { return place ? &*place : nullptr; }
    CVector3f voiceVelocity() override { return {}; }
    void setPlaying(bool p) override { playing = p; }
    void removeFromParent() override { ++removals; }

    void placeAt(float x, float y, float z) { place = CMatrix::translation(x, y, z); }

    std::optional<CMatrix> place;
    bool playing = false;
    int removals = 0;
};

// A DirectSound device that hands its calls to a real one, except those told to fail, and keeps a
// reference count of its own.
class FakeDirectSound : public IDirectSound8 {
public:
    explicit FakeDirectSound(IDirectSound8* real) : m_real(real) {}
    virtual ~FakeDirectSound() = default;

    bool failPrimaryBuffer = false;    // CreateSoundBuffer of the primary buffer fails
    bool failSecondaryBuffers = false; // CreateSoundBuffer of any other buffer fails
    bool lockFailingBuffers = false;   // other buffers are created, but cannot be locked
    bool failDuplicate = false;        // DuplicateSoundBuffer fails
    ULONG refs = 1;                    // the test's own reference
    std::vector<DWORD> primaryFlags;   // creation flags of every primary buffer asked for

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; } // lives on the test's stack
    HRESULT STDMETHODCALLTYPE CreateSoundBuffer(LPCDSBUFFERDESC desc, LPLPDIRECTSOUNDBUFFER out,
                                                IUnknown* outer) override;
    HRESULT STDMETHODCALLTYPE GetCaps(LPDSCAPS caps) override { return m_real->GetCaps(caps); }
    HRESULT STDMETHODCALLTYPE DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original, LPLPDIRECTSOUNDBUFFER out) override;
    HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND w, DWORD level) override
    {
        return m_real->SetCooperativeLevel(w, level);
    }
    HRESULT STDMETHODCALLTYPE Compact() override { return m_real->Compact(); }
    HRESULT STDMETHODCALLTYPE GetSpeakerConfig(LPDWORD c) override { return m_real->GetSpeakerConfig(c); }
    HRESULT STDMETHODCALLTYPE SetSpeakerConfig(DWORD c) override { return m_real->SetSpeakerConfig(c); }
    HRESULT STDMETHODCALLTYPE Initialize(LPCGUID g) override { return m_real->Initialize(g); }
    HRESULT STDMETHODCALLTYPE VerifyCertification(LPDWORD c) override { return m_real->VerifyCertification(c); }

private:
    IDirectSound8* m_real;
};

// Binds the sound system to a fresh real device for one test and unbinds it afterwards.
class BoundSoundTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    ComPtr<IDirectSound8> device;
};

} // namespace Tk3D::Testing
