/*
 * Drives one sound's own duplicate of a shared DirectSound buffer, from creation through per-frame
 * rendering to release. Each render pushes the parameters, estimates the loudness, enters the
 * voice in audibleSoundTable and starts the buffer if allowed. updateSounds later walks that
 * table, clears rendered and sets inBudget, which the next render obeys; the flags and status are
 * how the two sides communicate.
 */
#include "engine/sound/SoundVoice_win.h"

#include <cmath>

#include "engine/core/JClass.h"
#include "engine/sound/SoundMath.h"
#include "engine/sound/SoundSystem_win.h"

namespace Tk3D {

namespace {

// Queries `from` for the interface `iid` into `to`. E_NOINTERFACE leaves `to` null; any other
// failure raises the COM error.
template <class T>
void queryOrNull(IUnknown* from, REFIID iid, ComPtr<T>& to)
{
    to = nullptr;
    const HRESULT hr = from->QueryInterface(iid, reinterpret_cast<void**>(to.put()));
    if (hr == E_NOINTERFACE) {
        to = nullptr;
        return;
    }
    if (FAILED(hr))
        throwComError(hr);
}

D3DVECTOR vector(float x, float y, float z)
{
    D3DVECTOR v;
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}

} // namespace

CSoundVoice::~CSoundVoice()
{
    // A voice never outlives its table entry.
    if (!isExiting())
        audibleSoundTable().erase(this);
}

// A duplicate shares the sample memory of `data` but has its own play position and settings, so
// several voices can play one sound at once. The flags are reset even when no buffer results and
// false is returned.
bool CSoundVoice::createBuffers(IDirectSound8* device, IDirectSoundBuffer8* data)
{
    m_buffer3D = nullptr;
    m_soundBuffer = nullptr;
    if (device && data) {
        IDirectSoundBuffer* duplicate = nullptr;
        // IDirectSoundBuffer8 extends IDirectSoundBuffer; the platform headers declare them apart.
        if (SUCCEEDED(device->DuplicateSoundBuffer(reinterpret_cast<IDirectSoundBuffer*>(data), &duplicate)) &&
            duplicate) {
            // Takes over the reference DuplicateSoundBuffer returned; the interfaces queried below
            // hold their own, so this one can go at the end of the block.
            const ComPtr<IDirectSoundBuffer> owned = ComPtr<IDirectSoundBuffer>::attach(duplicate);
            queryOrNull(owned.get(), IID_IDirectSoundBuffer8, m_soundBuffer);
            queryOrNull(owned.get(), IID_IDirectSound3DBuffer8, m_buffer3D);
        }
    }
    if (!m_soundBuffer)
        m_buffer3D = nullptr; // a 3D face without its buffer is of no use
    rendered = false;
    inBudget = true;
    stopped = false;
    return static_cast<bool>(m_soundBuffer);
}

void CSoundVoice::releaseBuffers()
{
    // The table entry goes first so that the sweep no longer meets this voice, and stop() must run
    // while the buffer is still held.
    audibleSoundTable().erase(this);
    stop();
    m_buffer3D = nullptr;
    m_soundBuffer = nullptr;
    setPlaying(false);
}

void CSoundVoice::stop()
{
    if (m_soundBuffer)
        m_soundBuffer->Stop();
}

void CSoundVoice::commitParameters(const SoundParameters& p, bool locationDeferred)
{
    if (!m_soundBuffer)
        return;
    DWORD bufferStatus = 0;
    // A failed query counts as not playing. The fresh status feeds the maximum distance below, the
    // restart decision in render and the sweep.
    status = SUCCEEDED(m_soundBuffer->GetStatus(&bufferStatus)) ? bufferStatus : 0;
    stopped = !(status & kStatusPlaying);
    // An absent volume or frequency leaves the buffer's current setting untouched.
    if (p.volume)
        m_soundBuffer->SetVolume(gainToDirectSoundVolume(*p.volume));
    if (p.frequency)
        m_soundBuffer->SetFrequency(*p.frequency);
    if (!m_buffer3D)
        return;

    DS3DBUFFER params{};
    params.dwSize = sizeof params;
    // The matrix's fourth row is the position and its third row, the z axis, is where the cone
    // points. Without a matrix the sound sits at the listener, facing forward.
    if (const CMatrix* m = voiceToCamera()) {
        params.vPosition = vector(m->_41, m->_42, m->_43);
        params.vConeOrientation = vector(m->_31, m->_32, m->_33);
    } else {
        params.vPosition = vector(0, 0, 0);
        params.vConeOrientation = vector(0, 0, 1);
    }
    const CVector3f v = voiceVelocity();
    params.vVelocity = vector(v.x, v.y, v.z);
    params.dwInsideConeAngle = coneAngleToDegrees(p.coneInsideAngle);
    params.dwOutsideConeAngle = coneAngleToDegrees(p.coneOutsideAngle);
    params.lConeOutsideVolume = gainToDirectSoundVolume(p.coneOutsideVolume);
    params.flMinDistance = p.minDistance;
    params.flMaxDistance = maxDistanceFor(p.minDistance, locationDeferred, status);
    // Head-relative mode matches the camera-space values above: the listener is the origin.
    params.dwMode = DS3DMODE_HEADRELATIVE;
    m_buffer3D->SetAllParameters(&params, DS3D_IMMEDIATE);
}

float CSoundVoice::estimateGain(const SoundParameters& p)
{
    if (!m_buffer3D)
        return 1.0f;
    AudibilityInput in;
    if (const CMatrix* m = voiceToCamera()) {
        in.hasPosition = true;
        in.x = m->_41;
        in.y = m->_42;
        in.z = m->_43;
    }
    DS3DBUFFER params{};
    params.dwSize = sizeof params;
    // Reads back the distances the buffer really uses; if that fails they are derived as for a
    // buffer without deferred location.
    if (SUCCEEDED(m_buffer3D->GetAllParameters(&params))) {
        in.minDistance = params.flMinDistance;
        in.maxDistance = params.flMaxDistance;
    } else {
        in.minDistance = p.minDistance;
        in.maxDistance = maxDistanceFor(p.minDistance, false, status);
    }
    in.volume = p.volume.value_or(1.0f);
    in.coneInsideAngle = p.coneInsideAngle;
    in.coneOutsideAngle = p.coneOutsideAngle;
    in.coneOutsideVolume = p.coneOutsideVolume;
    return audibleGain(in);
}

void CSoundVoice::render(const SoundParameters& p, bool looping, int32_t priority, bool locationDeferred)
{
    if (!m_soundBuffer)
        return;
    commitParameters(p, locationDeferred);
    const float gain = estimateGain(p);
    auto& table = audibleSoundTable();
    // A new entry starts at once. A known voice that has stopped or is out of budget is only
    // marked as rendered, which keeps its entry; it can start again after a frame without
    // rendering has removed that entry.
    if (table.find(this) == table.end()) {
        table.emplace(this, CSoundInfo{this, gain});
    } else if (!inBudget || stopped) {
        rendered = true;
        return;
    }
    start(looping, priority, locationDeferred);
    // commitParameters looked at the buffer before it was started; left set, the flag would make
    // the sweep take a new one-shot for finished and remove it.
    stopped = false;
    rendered = true;
}

void CSoundVoice::start(bool looping, int32_t priority, bool locationDeferred)
{
    const DWORD flags = looping ? DSBPLAY_LOOPING : 0;
    HRESULT hr;
    if (locationDeferred) {
        // Shifts the signed priority into DirectSound's unsigned range with its order kept: -1
        // becomes 0x7FFFFFFF, 0 becomes 0x80000000.
        const DWORD deferredPriority = static_cast<DWORD>(priority) + 0x80000000u;
        hr = m_soundBuffer->Play(0, deferredPriority,
                                 flags | DSBPLAY_LOCHARDWARE | DSBPLAY_TERMINATEBY_DISTANCE |
                                     DSBPLAY_TERMINATEBY_PRIORITY);
        // The second attempt no longer insists on a hardware voice, so the sound may play in
        // software.
        if (FAILED(hr))
            hr = m_soundBuffer->Play(0, deferredPriority, flags | DSBPLAY_TERMINATEBY_TIME);
    } else {
        hr = m_soundBuffer->Play(0, 0, flags);
    }
    // The status was read before Play, so the bit is added by hand for the sweep, which reports
    // and counts playing sounds by it.
    if (SUCCEEDED(hr))
        status |= kStatusPlaying;
}

} // namespace Tk3D
