// JSound3D: a scene-graph node that plays a sound at its place. While the scene is rendered with
// sound, it pushes its parameters to its DirectSound 3D buffer (head-relative, in camera space),
// estimates how loud it is for the voice budget and starts its buffer.
#pragma once

#include <vector>

#include "engine/scene/Group.h"
#include "engine/scene/Node.h"
#include "engine/sound/MappedSoundData_win.h"
#include "engine/sound/SoundBufferValue_win.h"
#include "engine/sound/SoundNotify.h"
#include "engine/sound/SoundVoice_win.h"

namespace Tk3D {

class JSound3D : public JNode, public IDirectSoundNotify, public CSoundVoice {
public:
    // The sound data is held shared (may be null: the sound stays silent).
    explicit JSound3D(JSoundBufferValue* soundData = nullptr, bool looping = false);
    // Clone copy: no buffers, a new playing value, properties copied by the clone rule.
    JSound3D(const JSound3D& source, CloneMap* map);
    ~JSound3D() override;

    void validate() override;
    void onInvalidate() override;
    TK3D_SCENE_CLONE(JSound3D)
    void render(bool soundFlag, IRenderContext* context) override;
    // Reads the buffer status and sets volume, frequency and the 3D parameters.
    virtual void commitParameters();

    void onSoundDeviceCreated() override;
    void onSoundDeviceLost() override;

    void setSoundData(JSoundBufferValue* value);
    JSoundBufferValue* getSoundData() const { return m_soundData.get(); }
    void setLooping(bool looping);
    bool isLooping() const { return m_looping; }
    int32_t getPriority() const { return m_priority; }

    void setVolume(JAbstractValue<float>* value);
    void setVolume(float gain);
    void setMinDistance(JAbstractValue<float>* value);
    void setMinDistance(float distance);
    void setConeInsideAngle(JAbstractValue<float>* value);
    void setConeInsideAngle(float radians);
    void setConeOutsideAngle(JAbstractValue<float>* value);
    void setConeOutsideAngle(float radians);
    void setConeOutsideVolume(JAbstractValue<float>* value);
    void setConeOutsideVolume(float gain);
    const CValueProperty<float>& volumeProperty() const { return m_volume; }
    const CValueProperty<float>& minDistanceProperty() const { return m_minDistance; }
    const CValueProperty<float>& coneInsideAngleProperty() const { return m_coneInsideAngle; }
    const CValueProperty<float>& coneOutsideAngleProperty() const { return m_coneOutsideAngle; }
    const CValueProperty<float>& coneOutsideVolumeProperty() const { return m_coneOutsideVolume; }

    // True while the voice budget keeps the sound and DirectSound reports it playing.
    JValue<bool>* getPlayingValue() const { return m_playing.get(); }
    // This frame's parameter values.
    SoundParameters parameters() const;

    // The voice's view of the node.
    const CMatrix* voiceToCamera() override;
    CVector3f voiceVelocity() override;
    void setPlaying(bool playing) override;
    void removeFromParent() override;

private:
    // Whether the sound data's buffer was made with its location deferred to play time.
    bool isLocationDeferred() const;
    void setFloat(CValueProperty<float>& property, float value);
    void bindFloat(CValueProperty<float>& property, JAbstractValue<float>* value);

    JPtr<JValue<bool>> m_playing;
    JPtr<JSoundBufferValue> m_soundData;
    bool m_soundDataShared = true;
    bool m_looping;
    CValueProperty<float> m_volume;
    CValueProperty<unsigned long> m_frequency;
    int32_t m_priority = 0;
    CValueProperty<float> m_minDistance;
    CValueProperty<float> m_coneInsideAngle;
    CValueProperty<float> m_coneOutsideAngle;
    CValueProperty<float> m_coneOutsideVolume;
};

// The velocity of a node relative to the active camera, in camera space.
CVector3f velocityToCamera(JNode* node);

// The group that one-shot sounds are added to (the game world's sound group); null: none.
void setOneShotSoundGroup(JGroup* group);
JGroup* getOneShotSoundGroup();

// Plays `soundData` once at `transform` (null: at the group's own place) with `minDistance` as its
// minimum distance (larger is louder at a given distance). The sound group owns the new sound
// until the voice budget removes it after it has finished. Nothing happens without a sound group.
void playSoundAt(const CMatrix* transform, JSoundBufferValue* soundData, float minDistance);
// playSoundAt with an element of `choices` picked by one draw of the random sequence (the draw
// modulo the list's length); nothing, and no draw, for a null or empty list.
void playRandomSound(const CMatrix* transform, const std::vector<JPtr<JMappedSoundData>>* choices, float minDistance);

} // namespace Tk3D
