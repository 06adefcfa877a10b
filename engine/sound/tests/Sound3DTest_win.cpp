/*
 * Exercises positional sounds in a small scene graph on a real DirectSound device. A frame renders
 * the group, which makes buffers, starts them and enters the sounds in the audible-sound table;
 * the sweep then acts on that table. The tests read the outcome from the DirectSound buffers, the
 * table, the notify set and the playing value. Table, notify set, one-shot group and device are
 * global, so the fixture sets them up and clears them around each test.
 */
#include "engine/sound/Sound3D_win.h"

#include <gtest/gtest.h>

#include "engine/core/Random.h"
#include "engine/resource/tests/MemoryMapping_win.h"
#include "engine/sound/MappedSoundData_win.h"
#include "engine/sound/WaveSoundBuffer_win.h"
#include "engine/sound/tests/SoundTestSupport_win.h"

namespace Tk3D {
namespace {

using namespace Testing;

JPtr<JMappedSoundData> waveData(const Bytes& wave)
{
    // Building the data accepts a malformed wave without complaint; the defect only shows at
    // render time, as a sound that has no buffer.
    return JPtr<JMappedSoundData>(new JMappedSoundData(new CMemoryMapping(wave, "test.wav")));
}

// The group is both the scene root and the target for one-shot sounds, so whatever playSoundAt
// adds is rendered by the next frame(*group).
class Sound3DTest : public BoundSoundTest {
protected:
    void SetUp() override
    {
        BoundSoundTest::SetUp();
        group = new JGroup;
        setOneShotSoundGroup(group.get());
        mono = waveData(monoWave());
    }
    void TearDown() override
    {
        // The global setting is reset before the group is let go, so it does not outlast this
        // test's group.
        setOneShotSoundGroup(nullptr);
        group = nullptr;
        BoundSoundTest::TearDown();
        // Entries are keyed by sound address, so leftovers would show up in the next test's
        // counts.
        audibleSoundTable().clear();
    }

    // One frame of sound: the scene render, then the sweep.
    void frame(JNode& root)
    {
        // The sweep works on what the render has just entered or read, so the order of these two
        // calls matters.
        root.render(currentSoundDevice() != nullptr, nullptr);
        updateSounds();
    }

    JPtr<JGroup> group;
    JPtr<JMappedSoundData> mono;
};

TEST_F(Sound3DTest, LoopingSoundPlaysAtItsPlace)
{
    JPtr<JSound3D> sound(new JSound3D(mono.get(), true));
    sound->setTransform(CMatrix::translation(0, 0, 4));
    sound->setVolume(0.5f);
    group->addChild(sound.get());
    frame(*group);

    ASSERT_NE(sound->soundBuffer(), nullptr);
    ASSERT_NE(sound->buffer3D(), nullptr);
    EXPECT_TRUE(sound->getPlayingValue()->getValue());
    EXPECT_EQ(soundNotifySet().count(sound.get()), 1u);
    ASSERT_EQ(audibleSoundTable().count(sound.get()), 1u);
    // The distance of 4 with the default minimum distance of 1 gives a factor of 1/4, and the
    // volume of 0.5 makes it 0.125.
    EXPECT_FLOAT_EQ(audibleSoundTable()[sound.get()].gain, 0.5f / 4.0f);
    DS3DBUFFER p{};
    p.dwSize = sizeof p;
    sound->buffer3D()->GetAllParameters(&p);
    EXPECT_FLOAT_EQ(p.vPosition.z, 4.0f);
    // A software buffer gets ten times its minimum distance as maximum: 1 * 10.
    EXPECT_FLOAT_EQ(p.flMaxDistance, 10.0f);
    // 0x200B0 is the mono flag set written out as a number: volume, frequency and 3D control plus
    // muting at the maximum distance.
    EXPECT_EQ(mono->bufferDesc().dwFlags, static_cast<DWORD>(DSBCAPS_LOCSOFTWARE | 0x200B0));
}

// Setting a property drops the buffers, the playing value and the registration at once. The new
// value reaches DirectSound when the next render makes fresh buffers.
TEST_F(Sound3DTest, ChangingAPropertyReleasesTheBuffersUntilTheNextRender)
{
    JPtr<JSound3D> sound(new JSound3D(mono.get(), true));
    group->addChild(sound.get());
    frame(*group);
    ASSERT_NE(sound->soundBuffer(), nullptr);

    sound->setMinDistance(3.0f);
    EXPECT_EQ(sound->soundBuffer(), nullptr);
    EXPECT_FALSE(sound->getPlayingValue()->getValue());
    EXPECT_EQ(soundNotifySet().count(sound.get()), 0u);
    frame(*group);
    ASSERT_NE(sound->soundBuffer(), nullptr);
    EXPECT_FLOAT_EQ(sound->parameters().minDistance, 3.0f);
}

TEST_F(Sound3DTest, OneShotIsRemovedFromTheSoundGroupWhenFinished)
{
    const CMatrix at = CMatrix::translation(1, 0, 2);
    playSoundAt(&at, mono.get(), 5.0f);
    ASSERT_EQ(group->getNumChildren(), 1u);
    // This raw pointer holds no reference of its own. It is not used after the second frame, whose
    // sweep takes the sound out of the group and may destroy it.
    auto* sound = dynamic_cast<JSound3D*>(group->getChild(0));
    ASSERT_NE(sound, nullptr);
    EXPECT_TRUE(sound->oneShot);
    EXPECT_FALSE(sound->isLooping());
    EXPECT_FLOAT_EQ(sound->parameters().minDistance, 5.0f);
    EXPECT_EQ(sound->getTransform(), at);

    frame(*group);
    ASSERT_EQ(group->getNumChildren(), 1u);
    ASSERT_NE(sound->soundBuffer(), nullptr);
    sound->soundBuffer()->Stop(); // the end of the wave

    frame(*group); // its render reads the stopped state; the sweep removes it
    EXPECT_EQ(group->getNumChildren(), 0u);
    EXPECT_TRUE(audibleSoundTable().empty());
    EXPECT_TRUE(soundNotifySet().empty());
}

// A null list, an empty list and a missing group each add nothing. The list of one in between
// proves that the calls do work when given a choice, and the count then stays at 1.
TEST_F(Sound3DTest, PlayingWithoutSoundGroupOrChoicesDoesNothing)
{
    playRandomSound(nullptr, nullptr, 1.0f);
    const std::vector<JPtr<JMappedSoundData>> none;
    playRandomSound(nullptr, &none, 1.0f);
    EXPECT_EQ(group->getNumChildren(), 0u);
    const std::vector<JPtr<JMappedSoundData>> one = {mono};
    playRandomSound(nullptr, &one, 1.0f);
    EXPECT_EQ(group->getNumChildren(), 1u);

    setOneShotSoundGroup(nullptr);
    playSoundAt(nullptr, mono.get(), 1.0f);
    EXPECT_EQ(group->getNumChildren(), 1u);
}

TEST_F(Sound3DTest, RandomSoundIsOneDrawOfTheRandomSequence)
{
    // The pick is the next value of the sequence modulo the list's length; an empty list draws
    // nothing.
    const std::vector<JPtr<JMappedSoundData>> none;
    const uint64_t before = randomDrawCount();
    playRandomSound(nullptr, &none, 1.0f);
    EXPECT_EQ(randomDrawCount(), before);

    const std::vector<JPtr<JMappedSoundData>> three = {waveData(monoWave()), waveData(monoWave()),
                                                       waveData(monoWave())};
    seedRandom(1); // the first value is 41: element 41 % 3 = 2
    playRandomSound(nullptr, &three, 1.0f);
    // The count taken before the seeding still serves as the base, so seedRandom is expected to
    // leave the draw count alone.
    EXPECT_EQ(randomDrawCount(), before + 1);
    ASSERT_EQ(group->getNumChildren(), 1u);
    EXPECT_EQ(static_cast<JSound3D*>(group->getChild(0))->getSoundData(), three[41 % 3].get());
    EXPECT_EQ(nextRandom(), 18467); // the sequence went on by exactly one value
}

// Neither sound may enter the table, since a voice without a buffer has nothing to start and must
// not use up the voice budget.
TEST_F(Sound3DTest, MalformedWaveOrNoDataStaysSilent)
{
    Bytes broken = monoWave();
    broken[4] = 0xFF; // RIFF size beyond the file
    JPtr<JMappedSoundData> bad = waveData(broken);
    JPtr<JSound3D> badSound(new JSound3D(bad.get(), true));
    JPtr<JSound3D> noData(new JSound3D(nullptr, true));
    group->addChild(badSound.get());
    group->addChild(noData.get());
    frame(*group);
    EXPECT_EQ(badSound->soundBuffer(), nullptr);
    EXPECT_EQ(noData->soundBuffer(), nullptr);
    EXPECT_TRUE(audibleSoundTable().empty());
}

// Stereo data is created without 3D control, so the voice gets a sound buffer but no 3D buffer,
// and the distance of 50 cannot be passed to DirectSound.
TEST_F(Sound3DTest, StereoSoundHasNo3DBuffer)
{
    JPtr<JMappedSoundData> stereo = waveData(stereoWave());
    JPtr<JSound3D> sound(new JSound3D(stereo.get(), true));
    sound->setTransform(CMatrix::translation(0, 0, 50));
    group->addChild(sound.get());
    frame(*group);
    ASSERT_NE(sound->soundBuffer(), nullptr);
    EXPECT_EQ(sound->buffer3D(), nullptr);
    EXPECT_EQ(stereo->bufferDesc().dwFlags, static_cast<DWORD>(DSBCAPS_LOCSOFTWARE | 0xA0));
}

// Losing the device takes the buffers from the sound and from its shared data. Binding again
// restores the sound's buffers straight away, with no render in between.
TEST_F(Sound3DTest, SoundFollowsTheDevice)
{
    JPtr<JSound3D> sound(new JSound3D(mono.get(), true));
    group->addChild(sound.get());
    frame(*group);
    ASSERT_NE(sound->soundBuffer(), nullptr);

    initSoundSystem(nullptr, testWindow(), 1, 2, 22050, 16);
    EXPECT_EQ(sound->soundBuffer(), nullptr);
    EXPECT_FALSE(sound->getPlayingValue()->getValue());
    EXPECT_EQ(mono->getInterface(), nullptr);
    frame(*group); // no device: nothing renders
    EXPECT_TRUE(audibleSoundTable().empty());

    initSoundSystem(device.get(), testWindow(), 0, 2, 22050, 16);
    EXPECT_NE(sound->soundBuffer(), nullptr); // registered sounds make their buffers again
}

TEST_F(Sound3DTest, SoundRendersOnlyThroughItsOwnParent)
{
    JPtr<JSound3D> sound(new JSound3D(mono.get(), true));
    JPtr<JGroup> other(new JGroup);
    group->addChild(sound.get());
    // appendChild lists the sound under the second group but leaves its parent pointing at the
    // first. A render coming through the second group must skip it, or a shared sound would be
    // rendered twice in a frame.
    other->appendChild(JPtr<JNode>(sound.get())); // a second parent that is not the sound's own
    other->render(true, nullptr);
    EXPECT_TRUE(audibleSoundTable().empty());
    EXPECT_FALSE(sound->rendered);
    group->render(true, nullptr);
    EXPECT_EQ(audibleSoundTable().count(sound.get()), 1u);
    EXPECT_TRUE(sound->rendered);
    other = nullptr;
}

TEST_F(Sound3DTest, CloneCopiesPropertiesWithoutBuffers)
{
    JPtr<JSound3D> sound(new JSound3D(mono.get(), true));
    sound->setConeInsideAngle(1.0f);
    sound->setConeOutsideVolume(0.25f);
    group->addChild(sound.get());
    frame(*group);

    JPtr<JSceneGraphObject> copyObject = sound->clone();
    auto* copy = dynamic_cast<JSound3D*>(copyObject.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->soundBuffer(), nullptr);
    EXPECT_EQ(copy->getSoundData(), mono.get()); // shared data stays shared
    EXPECT_TRUE(copy->isLooping());
    EXPECT_FLOAT_EQ(copy->parameters().coneInsideAngle, 1.0f);
    EXPECT_FLOAT_EQ(copy->parameters().coneOutsideVolume, 0.25f);
    // The volume was never set on the original, so the copy must keep it absent instead of storing
    // the default gain of 1.
    EXPECT_FALSE(copy->parameters().volume.has_value());
    // Each sound needs its own playing value, or starting one would report the other as playing.
    EXPECT_NE(copy->getPlayingValue(), sound->getPlayingValue());
}

TEST_F(Sound3DTest, HardwareAccelerationDefersTheLocationWhenTheDeviceOffersHardwareBuffers)
{
    // The fixture has already bound this device, and binding the same device again changes
    // nothing. It has to be unbound first for the acceleration setting to take effect.
    initSoundSystem(nullptr, testWindow(), 1, 2, 22050, 16);
    initSoundSystem(device.get(), testWindow(), 1, 2, 22050, 16);
    JPtr<JSound3D> sound(new JSound3D(mono.get(), true));
    sound->setTransform(CMatrix::translation(0, 0, 2));
    group->addChild(sound.get());
    frame(*group);
    // Whether the location is deferred depends on the hardware buffers of the machine at hand, so
    // the expected flags are computed from the device caps instead of being fixed.
    const DWORD expected = waveBufferFlags(1, true, soundDeviceCaps());
    EXPECT_EQ(mono->bufferDesc().dwFlags, expected);
    EXPECT_EQ(mono->isLocationDeferred(), (expected & DSBCAPS_LOCDEFER) != 0);
    EXPECT_TRUE(sound->getPlayingValue()->getValue());

    // Stereo data on a device with hardware mixing buffers is deferred (Wine offers those): it is
    // started in hardware or, failing that, by the fallback play.
    JPtr<JMappedSoundData> stereo = waveData(stereoWave());
    JPtr<JSound3D> stereoSound(new JSound3D(stereo.get(), true));
    group->addChild(stereoSound.get());
    frame(*group);
    EXPECT_EQ(stereo->bufferDesc().dwFlags, waveBufferFlags(2, true, soundDeviceCaps()));
    EXPECT_TRUE(stereoSound->getPlayingValue()->getValue());
}

// The parent's quarter turn moves a velocity of 2 along x onto the z axis. The value is checked
// twice: as velocityToCamera computes it before any render, and as the 3D buffer holds it after a
// frame.
TEST_F(Sound3DTest, VelocityIsRotatedIntoCameraSpaceByTheParentFrame)
{
    const CMatrix turn = CMatrix::rotationY(1.5707964f);
    group->setTransform(turn);
    JPtr<JSound3D> sound(new JSound3D(mono.get(), true));
    sound->setVelocity(CVector3f(2, 0, 0));
    group->addChild(sound.get());
    const CVector3f expected = turn.transformNormal(CVector3f(2, 0, 0));
    const CVector3f v = velocityToCamera(sound.get());
    // The angle is a rounded float, so x comes out near 0 but not exactly 0, hence the tolerance.
    EXPECT_NEAR(v.x, expected.x, 1e-5f);
    EXPECT_NEAR(v.z, expected.z, 1e-5f);

    frame(*group);
    DS3DBUFFER p{};
    p.dwSize = sizeof p;
    ASSERT_NE(sound->buffer3D(), nullptr);
    sound->buffer3D()->GetAllParameters(&p);
    EXPECT_NEAR(p.vVelocity.x, expected.x, 1e-5f);
    EXPECT_NEAR(p.vVelocity.z, expected.z, 1e-5f);
}

// Uses no fixture, so no device gets bound. The first assertion stops the test if an earlier one
// left a device behind.
TEST(Sound3DWithoutDevice, RendersNothing)
{
    ASSERT_EQ(currentSoundDevice(), nullptr);
    JPtr<JMappedSoundData> data = waveData(monoWave());
    JPtr<JGroup> root(new JGroup);
    JPtr<JSound3D> sound(new JSound3D(data.get(), true));
    root->addChild(sound.get());
    root->render(false, nullptr);
    root->render(true, nullptr); // even told to, without a device it makes no buffers
    updateSounds();
    EXPECT_EQ(sound->soundBuffer(), nullptr);
    EXPECT_TRUE(audibleSoundTable().empty());
    EXPECT_FALSE(sound->getPlayingValue()->getValue());
}

} // namespace
} // namespace Tk3D
