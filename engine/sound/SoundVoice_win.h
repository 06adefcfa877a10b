// The DirectSound side of a positional sound: its duplicated buffer and 3D buffer, the flags the
// voice budget keeps, committing parameters, the audibility estimate and starting the buffer.
// A sound node supplies its place (to-camera matrix, velocity) and its playing value.
#pragma once

#include "platform/dxsound/DirectSound_win.h"

#include <cstdint>
#include <optional>

#include "engine/core/ComPtr.h"
#include "engine/core/Math.h"

namespace Tk3D {

// The parameter values of a sound for one frame.
struct SoundParameters {
    std::optional<float> volume;       // linear gain; absent counts as 1
    std::optional<uint32_t> frequency; // playback rate in Hz; absent leaves the buffer's own
    float minDistance = 1.0f;
    float coneInsideAngle = 6.2831855f;  // radians
    float coneOutsideAngle = 6.2831855f; // radians
    float coneOutsideVolume = 1.0f;      // linear gain
};

class CSoundVoice {
public:
    CSoundVoice() = default;
    CSoundVoice(const CSoundVoice&) = delete;
    CSoundVoice& operator=(const CSoundVoice&) = delete;

    // Makes this voice's buffers as a duplicate of `data` on `device`. A failed duplication, or no
    // data, leaves the voice without buffers (silent). A QueryInterface failure other than
    // E_NOINTERFACE raises the COM error. Returns whether a sound buffer exists afterwards.
    bool createBuffers(IDirectSound8* device, IDirectSoundBuffer8* data);
    // Leaves the audible-sound table, stops and releases the buffers, playing := false.
    void releaseBuffers();

    // Reads the status, sets volume and frequency and, with a 3D buffer, the 3D parameters in
    // head-relative mode.
    void commitParameters(const SoundParameters& p, bool locationDeferred);
    // The linear audibility estimate for the voice budget (1 without a 3D buffer).
    float estimateGain(const SoundParameters& p);
    // The voice's part of a sound render: commit, estimate, enter the audible-sound table and
    // (re)start the buffer unless the budget dropped it or it has stopped. Nothing without a buffer.
    void render(const SoundParameters& p, bool looping, int32_t priority, bool locationDeferred);

    // Stops the buffer (when there is one).
    void stop();

    IDirectSoundBuffer8* soundBuffer() const { return m_soundBuffer.get(); }
    IDirectSound3DBuffer8* buffer3D() const { return m_buffer3D.get(); }

    bool rendered = false;
    bool inBudget = false;
    bool stopped = false;
    bool oneShot = false;
    uint32_t status = 0;

    // The node's side.
    // Matrix from the sound's frame to camera space; null when the frame is the camera's own.
    virtual const CMatrix* voiceToCamera() = 0;
    // Velocity relative to the camera.
    virtual CVector3f voiceVelocity() = 0;
    // Sets the node's playing value.
    virtual void setPlaying(bool playing) = 0;
    // Removes a finished one-shot sound from its parent group (nothing when it has none).
    virtual void removeFromParent() = 0;

protected:
    virtual ~CSoundVoice();

private:
    void start(bool looping, int32_t priority, bool locationDeferred);

    ComPtr<IDirectSoundBuffer8> m_soundBuffer;
    ComPtr<IDirectSound3DBuffer8> m_buffer3D;
};

} // namespace Tk3D
