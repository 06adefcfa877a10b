// Sound data made from a wave resource: on each device event from its sound node it decodes the
// wave into a fresh DirectSound buffer, which the node then duplicates.
#pragma once

#include "engine/core/JClass.h"
#include "engine/resource/MappedMemory_win.h"
#include "engine/sound/SoundBufferValue_win.h"

namespace Tk3D {

class JMappedSoundData : public JSoundBufferValue {
public:
    // `wave` holds RIFF/WAVE bytes (may be null: the data then never has a buffer).
    explicit JMappedSoundData(JMappedMemory* wave);
    JMappedSoundData(const JMappedSoundData& source, CloneMap* map);
    TK3D_SCENE_CLONE(JMappedSoundData)

    // Evaluation only marks the value valid; the buffer is made by onSoundDeviceCreated.
    void evaluate() override;
    // Makes a fresh buffer holding the wave on the current device and hands it out as the value.
    // A malformed wave or a buffer DirectSound refuses leaves the value null (silent).
    void onSoundDeviceCreated() override;

    // The description of the buffer last created (its format pointer is not kept).
    const DSBUFFERDESC& bufferDesc() const { return m_desc; }
    bool isLocationDeferred() const { return (m_desc.dwFlags & DSBCAPS_LOCDEFER) != 0; }

private:
    JPtr<JMappedMemory> m_wave;
    DSBUFFERDESC m_desc{};
};

} // namespace Tk3D
