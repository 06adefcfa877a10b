/*
 * Plays positioned sounds as scene nodes. Validating a node creates its voice buffers if a sound
 * device exists and enters the node in the notify set, through which later device events reach it;
 * invalidating undoes both. Setters invalidate first, and the next render validates again, so
 * buffers are rebuilt with the new settings. Rendering gathers the properties into one parameter
 * block for CSoundVoice, which asks back for the camera matrix and velocity. One-shot sounds are
 * nodes added to a single shared group.
 */
#include "engine/sound/Sound3D_win.h"

#include "engine/core/JClass.h"
#include "engine/core/Random.h"
#include "engine/scene/ViewState.h"
#include "engine/sound/SoundSystem_win.h"

namespace Tk3D {

namespace {

constexpr float kFullCircle = 6.2831855f;

// The static is made on first use and holds a reference, so the group lives until another group or
// null is set.
JPtr<JGroup>& oneShotGroup()
{
    static JPtr<JGroup> group;
    return group;
}

} // namespace

// Volume and frequency start without a value object, which parameters() treats as not set. Both
// cone angles start as a full circle, so no direction lies outside the cone.
JSound3D::JSound3D(JSoundBufferValue* soundData, bool looping)
    : JNode(nullptr), m_playing(new JValue<bool>(false)), m_soundData(soundData), m_looping(looping),
      m_volume(CValueProperty<float>::none(1.0f)), m_frequency(CValueProperty<unsigned long>::none(0)),
      m_minDistance(1.0f), m_coneInsideAngle(kFullCircle), m_coneOutsideAngle(kFullCircle), m_coneOutsideVolume(1.0f)
{
}

// A clone gets its own playing flag, which starts as false even if the source is playing.
JSound3D::JSound3D(const JSound3D& source, CloneMap* map)
    : JNode(source, map), m_playing(new JValue<bool>(false)), m_looping(source.m_looping), m_priority(source.m_priority)
{
    oneShot = source.oneShot;
    if (source.m_soundDataShared) {
        m_soundData = cloneComponent<JSoundBufferValue>(source.m_soundData.get(), map);
    } else {
        // Wraps the buffer the source has now in a plain value. That value is not a
        // JMappedSoundData, so isLocationDeferred() is false for the clone even where it is true
        // for the source.
        IDirectSoundBuffer8* buffer = source.m_soundData ? source.m_soundData->getInterface() : nullptr;
        m_soundData = new JValue<IDirectSoundBuffer8>(buffer);
    }
    m_soundDataShared = source.m_soundDataShared;
    m_volume.cloneFrom(source.m_volume, map);
    m_frequency.cloneFrom(source.m_frequency, map);
    m_minDistance.cloneFrom(source.m_minDistance, map);
    m_coneInsideAngle.cloneFrom(source.m_coneInsideAngle, map);
    m_coneOutsideAngle.cloneFrom(source.m_coneOutsideAngle, map);
    m_coneOutsideVolume.cloneFrom(source.m_coneOutsideVolume, map);
}

JSound3D::~JSound3D()
{
    // Normally gone already: the final release invalidates a valid node first.
    if (!isExiting())
        soundNotifySet().erase(static_cast<IDirectSoundNotify*>(this));
}

// Without a device the node only registers and gets its buffers when the device event comes.
// Registration is last, so if creating the buffers throws, the node is not left in the set.
void JSound3D::validate()
{
    JNode::validate();
    if (currentSoundDevice())
        onSoundDeviceCreated();
    soundNotifySet().insert(static_cast<IDirectSoundNotify*>(this));
}

void JSound3D::onInvalidate()
{
    if (!isExiting()) {
        // The set holds IDirectSoundNotify pointers, so the cast must match the one used for
        // inserting.
        soundNotifySet().erase(static_cast<IDirectSoundNotify*>(this));
        if (currentSoundDevice())
            onSoundDeviceLost();
    }
    JNode::onInvalidate();
}

void JSound3D::onSoundDeviceCreated()
{
    IDirectSoundBuffer8* data = nullptr;
    if (m_soundData) {
        // The data must make its buffer before getInterface() is read; otherwise the voices would
        // be built from an old or null one.
        m_soundData->onSoundDeviceCreated();
        data = m_soundData->getInterface();
    }
    createBuffers(currentSoundDevice(), data);
}

void JSound3D::onSoundDeviceLost()
{
    // The voices are released before the data they were made from.
    releaseBuffers();
    if (m_soundData)
        m_soundData->onSoundDeviceLost();
}

void JSound3D::render(bool soundFlag, IRenderContext*)
{
    if (!soundFlag)
        return;
    // Validation may create the buffers, so the test for a buffer has to follow it.
    validateIfChanged();
    if (!soundBuffer())
        return;
    CSoundVoice::render(parameters(), m_looping, m_priority, isLocationDeferred());
}

void JSound3D::commitParameters()
{
    CSoundVoice::commitParameters(parameters(), isLocationDeferred());
}

SoundParameters JSound3D::parameters() const
{
    SoundParameters p;
    // A property without an object leaves the default of SoundParameters in place.
    if (m_volume.hasObject())
        p.volume = m_volume.get();
    if (m_frequency.hasObject())
        p.frequency = static_cast<uint32_t>(m_frequency.get());
    p.minDistance = m_minDistance.get();
    p.coneInsideAngle = m_coneInsideAngle.get();
    p.coneOutsideAngle = m_coneOutsideAngle.get();
    p.coneOutsideVolume = m_coneOutsideVolume.get();
    return p;
}

bool JSound3D::isLocationDeferred() const
{
    // Only wave data carries a buffer description; any other sound data counts as a plain buffer.
    const auto* wave = dynamic_cast<const JMappedSoundData*>(m_soundData.get());
    return wave && wave->isLocationDeferred();
}

void JSound3D::setSoundData(JSoundBufferValue* value)
{
    // Must come before the swap: invalidating a valid node sends the device-lost call to
    // m_soundData, which has to be the old data, not the new.
    invalidate();
    m_soundData = value;
    m_soundDataShared = true;
}

void JSound3D::setLooping(bool looping)
{
    invalidate();
    m_looping = looping;
}

// Invalidates before the change, so the sound is rebuilt on its next render even when only a
// number differs.
void JSound3D::setFloat(CValueProperty<float>& property, float value)
{
    invalidate();
    property.set(*this, value);
}

void JSound3D::bindFloat(CValueProperty<float>& property, JAbstractValue<float>* value)
{
    invalidate();
    property.bind(*this, value);
}

void JSound3D::setVolume(JAbstractValue<float>* value)
{
    bindFloat(m_volume, value);
}
void JSound3D::setVolume(float gain)
{
    setFloat(m_volume, gain);
}
void JSound3D::setMinDistance(JAbstractValue<float>* value)
{
    bindFloat(m_minDistance, value);
}
void JSound3D::setMinDistance(float distance)
{
    setFloat(m_minDistance, distance);
}
void JSound3D::setConeInsideAngle(JAbstractValue<float>* value)
{
    bindFloat(m_coneInsideAngle, value);
}
void JSound3D::setConeInsideAngle(float radians)
{
    setFloat(m_coneInsideAngle, radians);
}
void JSound3D::setConeOutsideAngle(JAbstractValue<float>* value)
{
    bindFloat(m_coneOutsideAngle, value);
}
void JSound3D::setConeOutsideAngle(float radians)
{
    setFloat(m_coneOutsideAngle, radians);
}
void JSound3D::setConeOutsideVolume(JAbstractValue<float>* value)
{
    bindFloat(m_coneOutsideVolume, value);
}
void JSound3D::setConeOutsideVolume(float gain)
{
    setFloat(m_coneOutsideVolume, gain);
}

const CMatrix* JSound3D::voiceToCamera()
{
    return JNode::getToCameraMatrix(getFrameNode());
}

CVector3f JSound3D::voiceVelocity()
{
    return velocityToCamera(this);
}

void JSound3D::setPlaying(bool playing)
{
    m_playing->setValue(playing);
}

// Does nothing when the parent is missing or is not a JGroup.
void JSound3D::removeFromParent()
{
    auto* group = dynamic_cast<JGroup*>(getParent());
    if (!group)
        return;
    const int index = group->indexOfChild(this);
    if (index >= 0)
        group->removeChildAt(static_cast<std::size_t>(index)); // may release this sound's last reference
}

// Walks up to the root and adds the velocities on the way back down, starting from the listener
// velocity, which is counted once. With identity matrices and a still listener, a parent moving at
// (1, 0, 0) and a child at (0, 0, 2) give (1, 0, 2).
CVector3f velocityToCamera(JNode* node)
{
    node->validateIfChanged();
    JNode* parent = node->getParent();
    const bool hasVelocity = node->getVelocityValue() != nullptr;
    if (parent) {
        CVector3f v = velocityToCamera(parent);
        if (hasVelocity) {
            // A node's velocity is expressed in its parent's space, so the parent's matrix turns
            // it. A null matrix counts as identity.
            const CMatrix* toCamera = JNode::getToCameraMatrix(parent->getFrameNode());
            v += toCamera ? toCamera->transformNormal(node->getVelocity()) : node->getVelocity();
        }
        return v;
    }
    CVector3f v = viewState().listenerVelocity;
    // The root has no parent frame, so the view matrix alone turns its velocity.
    if (hasVelocity)
        v += viewState().view.transformNormal(node->getVelocity());
    return v;
}

void setOneShotSoundGroup(JGroup* group)
{
    oneShotGroup() = group;
}

JGroup* getOneShotSoundGroup()
{
    return oneShotGroup().get();
}

// Without a one-shot group the sound is silently dropped. Otherwise the node is set up completely
// before it joins the group, whose reference keeps it alive after the local pointer is gone.
void playSoundAt(const CMatrix* transform, JSoundBufferValue* soundData, float minDistance)
{
    JGroup* group = getOneShotSoundGroup();
    if (!group)
        return;
    JPtr<JSound3D> sound(new JSound3D(soundData, false));
    sound->setMinDistance(minDistance);
    if (transform)
        sound->setTransform(*transform);
    sound->oneShot = true;
    group->addChild(sound.get());
}

void playRandomSound(const CMatrix* transform, const std::vector<JPtr<JMappedSoundData>>* choices, float minDistance)
{
    // Also keeps the remainder below from dividing by zero.
    if (!choices || choices->empty())
        return;
    // The remainder keeps the index in range: a draw of 7 with 3 choices picks index 1.
    const std::size_t pick = static_cast<std::size_t>(nextRandom()) % choices->size();
    playSoundAt(transform, (*choices)[pick].get(), minDistance);
}

} // namespace Tk3D
