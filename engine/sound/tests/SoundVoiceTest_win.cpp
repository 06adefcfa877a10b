/*
 * Checks sound voices against a real DirectSound device by reading back what they set on their
 * buffers. A frame is played as render on the voices followed by updateSounds: render enters a
 * voice into the audible table and starts it, and the update applies the budget of 64 and clears
 * the rendered mark. A voice not rendered before the next update is stopped and dropped from the
 * table. Further tests make buffer creation, duplication or locking fail and expect silence
 * instead of a crash, and the last checks the creation flags without a device.
 */
#include "engine/sound/SoundVoice_win.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/RenderStats.h"
#include "engine/sound/SoundMath.h"
#include "engine/sound/WaveSoundBuffer_win.h"
#include "engine/sound/tests/SoundTestSupport_win.h"

namespace Tk3D {
namespace {

using namespace Testing;

// Holds one mono data buffer, from which newVoice gives each voice its own buffers, and owns the
// voices so that they end before the sound system is unbound.
class SoundVoiceTest : public BoundSoundTest {
protected:
    void SetUp() override
    {
        // The base binds the device that the data buffer is created on, so it has to run first.
        BoundSoundTest::SetUp();
        mono = makeDataBuffer(device.get(), monoWave());
        ASSERT_TRUE(mono);
    }
    void TearDown() override
    {
        // Voices go first, because a dying voice takes itself out of the table and releases its
        // buffers while the device is still bound.
        voices.clear();
        audibleSoundTable().clear();
        BoundSoundTest::TearDown();
    }

    TestVoice& newVoice(float distance)
    {
        // Each voice is allocated on its own, so its address holds while the vector grows.
        // Returned references and the table's keys depend on that.
        voices.push_back(std::make_unique<TestVoice>());
        TestVoice& v = *voices.back();
        v.placeAt(0, 0, distance);
        EXPECT_TRUE(v.createBuffers(device.get(), mono.get()));
        return v;
    }

    DS3DBUFFER readBack(TestVoice& v)
    {
        DS3DBUFFER p{};
        // DirectSound reads the size field to recognise the structure, so it must be set before
        // the call.
        p.dwSize = sizeof p;
        EXPECT_EQ(v.buffer3D()->GetAllParameters(&p), DS_OK);
        return p;
    }

    ComPtr<IDirectSoundBuffer8> mono;
    std::vector<std::unique_ptr<TestVoice>> voices;
};

TEST_F(SoundVoiceTest, VolumeFollowsTheGainTable)
{
    // A buffer without 3D control, so that the volume read back is the one set (a 3D buffer may
    // report its volume with the distance and pan attenuation folded in).
    ComPtr<IDirectSoundBuffer8> stereo = makeDataBuffer(device.get(), stereoWave());
    ASSERT_TRUE(stereo);
    TestVoice v;
    ASSERT_TRUE(v.createBuffers(device.get(), stereo.get()));
    // Volumes are hundredths of a decibel, 2000 * log10(gain): 0.5 gives -602 and 0.1 gives -2000.
    // Gains near or at zero stop at the -10000 floor, and gains above 1 stay at 0 because
    // DirectSound only attenuates.
    const struct {
        float gain;
        LONG volume;
    } cases[] = {{0.00001f, -10000}, {0.0f, -10000}, {0.5f, -602}, {0.1f, -2000}, {1.0f, 0}, {3.0f, 0}};
    for (const auto& c : cases) {
        SoundParameters p;
        p.volume = c.gain;
        v.commitParameters(p, false);
        // No case expects 1, so a value that was never written cannot pass.
        LONG volume = 1;
        ASSERT_EQ(v.soundBuffer()->GetVolume(&volume), DS_OK);
        EXPECT_EQ(volume, c.volume) << c.gain;
    }
    v.releaseBuffers();
}

TEST_F(SoundVoiceTest, CommitsPlaceConesAndDistancesHeadRelative)
{
    TestVoice& v = newVoice(0);
    // The last row is the position (1, 2, 3) and the third row the direction the cone faces. That
    // direction has unit length (0.36 + 0.64 = 1), so it can be compared without scaling.
    v.place = CMatrix(1, 0, 0, 0, 0, 1, 0, 0, 0.6f, 0, 0.8f, 0, 1, 2, 3, 1);
    SoundParameters p;
    p.minDistance = 2;
    p.coneInsideAngle = 1.0f;
    p.coneOutsideAngle = 7.0f;
    p.coneOutsideVolume = 0.5f;
    p.frequency = 11025;
    v.commitParameters(p, false);
    const DS3DBUFFER got = readBack(v);
    EXPECT_FLOAT_EQ(got.vPosition.x, 1);
    EXPECT_FLOAT_EQ(got.vPosition.y, 2);
    EXPECT_FLOAT_EQ(got.vPosition.z, 3);
    EXPECT_FLOAT_EQ(got.vConeOrientation.x, 0.6f);
    EXPECT_FLOAT_EQ(got.vConeOrientation.z, 0.8f);
    // One radian is 57.3 degrees, rounded to 57.
    EXPECT_EQ(got.dwInsideConeAngle, 57u);
    EXPECT_EQ(got.dwOutsideConeAngle, 360u); // 7 radians clamps to 360 degrees
    // The outside volume goes through the same gain conversion as the main volume: 0.5 becomes
    // -602.
    EXPECT_EQ(got.lConeOutsideVolume, -602);
    EXPECT_FLOAT_EQ(got.flMinDistance, 2);
    EXPECT_FLOAT_EQ(got.flMaxDistance, 20); // a software buffer: 10 times the minimum
    EXPECT_EQ(got.dwMode, static_cast<DWORD>(DS3DMODE_HEADRELATIVE));
    // The data was made at 22050 Hz, so 11025 can only have come from the parameters.
    DWORD frequency = 0;
    v.soundBuffer()->GetFrequency(&frequency);
    EXPECT_EQ(frequency, 11025u);
}

TEST_F(SoundVoiceTest, ConeAnglesClamp)
{
    TestVoice& v = newVoice(2);
    // Negative angles and angles past a full turn both give 360 degrees. Others round to the
    // nearest degree: 0.5 radians is 28.65 and gives 29, where truncation would give 28.
    const struct {
        float inside, outside;
        DWORD insideDegrees, outsideDegrees;
    } cases[] = {
        {6.2831855f, 6.2831855f, 360, 360},
        {-0.5f, 6.2831855f, 360, 360},
        {7.0f, -3.0f, 360, 360},
        {0.5f, 1.0f, 29, 57},
    };
    for (const auto& c : cases) {
        SoundParameters p;
        p.coneInsideAngle = c.inside;
        p.coneOutsideAngle = c.outside;
        v.commitParameters(p, false);
        const DS3DBUFFER got = readBack(v);
        EXPECT_EQ(got.dwInsideConeAngle, c.insideDegrees) << c.inside;
        EXPECT_EQ(got.dwOutsideConeAngle, c.outsideDegrees) << c.outside;
    }
}

TEST_F(SoundVoiceTest, MaximumDistanceIsFiftyTimesForADeferredBufferNotPlaying)
{
    TestVoice& v = newVoice(2);
    SoundParameters p;
    p.minDistance = 1.5f;
    // The voice has not been rendered, so its buffer is not playing. With true the factor is 50
    // (1.5 * 50 = 75), with false it is 10 (1.5 * 10 = 15).
    v.commitParameters(p, true);
    EXPECT_NEAR(readBack(v).flMaxDistance, 75.0f, 1e-3f);
    v.commitParameters(p, false);
    EXPECT_NEAR(readBack(v).flMaxDistance, 15.0f, 1e-3f);
}

TEST_F(SoundVoiceTest, GainEstimateUsesConeAndDistance)
{
    TestVoice& v = newVoice(3);
    SoundParameters p;
    p.volume = 0.5f;
    v.commitParameters(p, false);
    // Gain is volume times minimum distance over distance, here with a minimum of 1. Past the
    // maximum the distance counts as 10, hence 0.5 / 10 = 0.05 in the next case.
    EXPECT_FLOAT_EQ(v.estimateGain(p), 0.5f / 3.0f);
    v.placeAt(0, 0, 50); // beyond the maximum of 10
    v.commitParameters(p, false);
    EXPECT_FLOAT_EQ(v.estimateGain(p), 0.05f);
    v.placeAt(0, 0, 0); // at the listener: no direction, no division by zero
    v.commitParameters(p, false);
    EXPECT_FLOAT_EQ(v.estimateGain(p), 0.5f);
    v.place.reset(); // the camera's own frame
    v.commitParameters(p, false);
    EXPECT_FLOAT_EQ(v.estimateGain(p), 0.5f);
}

TEST_F(SoundVoiceTest, StereoDataHasNo3DBufferAndFullGain)
{
    ComPtr<IDirectSoundBuffer8> stereo = makeDataBuffer(device.get(), stereoWave());
    ASSERT_TRUE(stereo);
    TestVoice v;
    // At 100 units a mono voice would be strongly attenuated; the full gain expected below shows
    // that the place does not count for stereo.
    v.placeAt(0, 0, 100);
    ASSERT_TRUE(v.createBuffers(device.get(), stereo.get()));
    EXPECT_EQ(v.buffer3D(), nullptr);
    EXPECT_FLOAT_EQ(v.estimateGain(SoundParameters{}), 1.0f);
    v.render(SoundParameters{}, true, 0, false);
    EXPECT_TRUE(v.rendered);
    v.releaseBuffers();
}

TEST_F(SoundVoiceTest, RenderStartsTheBufferAndEntersTheTable)
{
    TestVoice& v = newVoice(4);
    // The second argument asks for looping, which the status read back below confirms.
    v.render(SoundParameters{}, true, 0, false);
    ASSERT_EQ(audibleSoundTable().count(&v), 1u);
    // Distance 4 with a minimum distance of 1 gives 1/4.
    EXPECT_FLOAT_EQ(audibleSoundTable()[&v].gain, 0.25f);
    EXPECT_TRUE(v.rendered);
    EXPECT_FALSE(v.stopped);
    EXPECT_TRUE(v.status & DSBSTATUS_PLAYING);
    DWORD status = 0;
    v.soundBuffer()->GetStatus(&status);
    EXPECT_TRUE(status & DSBSTATUS_PLAYING);
    EXPECT_TRUE(status & DSBSTATUS_LOOPING);

    // Cleared so that the count of one sound comes from this update alone.
    renderStats().reset();
    updateSounds();
    EXPECT_TRUE(v.playing);
    EXPECT_TRUE(v.inBudget);
    EXPECT_FALSE(v.rendered);
    EXPECT_EQ(renderStats().sounds, 1);

    // A frame without rendering it: stopped and swept out of the table.
    updateSounds();
    EXPECT_EQ(audibleSoundTable().count(&v), 0u);
    EXPECT_FALSE(v.playing);
    v.soundBuffer()->GetStatus(&status);
    EXPECT_FALSE(status & DSBSTATUS_PLAYING);
}

TEST_F(SoundVoiceTest, BudgetRefusesTheQuietestOf65Sounds)
{
    std::vector<TestVoice*> loud;
    // Distances from 1 to 1.63 keep these gains above 0.6, well clear of the quiet voice, so the
    // choice does not hinge on rounding.
    for (int i = 0; i < 64; ++i)
        loud.push_back(&newVoice(1.0f + 0.01f * i));
    TestVoice& quiet = newVoice(8); // gain 1/8, below every other

    for (auto& v : voices)
        v->render(SoundParameters{}, true, 0, false);
    // Rendering a new voice starts it at once; the limit is applied here, where the refused voice
    // is stopped again.
    updateSounds();
    for (TestVoice* v : loud) {
        EXPECT_TRUE(v->inBudget);
        EXPECT_TRUE(v->playing);
    }
    EXPECT_FALSE(quiet.inBudget);
    EXPECT_FALSE(quiet.playing);
    DWORD status = 0;
    quiet.soundBuffer()->GetStatus(&status);
    EXPECT_FALSE(status & DSBSTATUS_PLAYING);

    // Still rendered: it stays in the table, out of budget and silent.
    for (auto& v : voices)
        v->render(SoundParameters{}, true, 0, false);
    // Rendering must not restart a voice that is out of budget, or it would be heard briefly in
    // each frame until the update stopped it.
    quiet.soundBuffer()->GetStatus(&status);
    EXPECT_FALSE(status & DSBSTATUS_PLAYING);
    updateSounds();
    EXPECT_FALSE(quiet.inBudget);
    EXPECT_EQ(audibleSoundTable().count(&quiet), 1u);

    // One frame without it: it leaves the table; rendered again it starts with a new entry.
    for (TestVoice* v : loud)
        v->render(SoundParameters{}, true, 0, false);
    updateSounds();
    EXPECT_EQ(audibleSoundTable().count(&quiet), 0u);
    // With its old entry gone the voice counts as new, so it plays again before any update has
    // judged it.
    quiet.render(SoundParameters{}, true, 0, false);
    quiet.soundBuffer()->GetStatus(&status);
    EXPECT_TRUE(status & DSBSTATUS_PLAYING);
    EXPECT_EQ(audibleSoundTable().count(&quiet), 1u);
}

TEST_F(SoundVoiceTest, ExactlySixtyFourSoundsAllStayInBudget)
{
    // Distances run from 1 to 64. Past 10 the estimate no longer falls, so many voices tie at gain
    // 0.1, and a tie at the limit must not cost any of them its place.
    for (int i = 0; i < 64; ++i)
        newVoice(1.0f + i);
    for (auto& v : voices)
        v->render(SoundParameters{}, true, 0, false);
    updateSounds();
    for (auto& v : voices)
        EXPECT_TRUE(v->inBudget && v->playing);
}

TEST_F(SoundVoiceTest, FinishedOneShotIsRemovedFromItsParent)
{
    TestVoice& shot = newVoice(2);
    shot.oneShot = true;
    // Not looping, so the buffer can reach an end. While it still plays, the update must leave the
    // voice with its parent.
    shot.render(SoundParameters{}, false, 0, false);
    updateSounds();
    EXPECT_EQ(shot.removals, 0);

    shot.soundBuffer()->Stop(); // as if the buffer had played to its end
    // This render finds the buffer no longer playing and marks the voice stopped; after the update
    // that follows, removal has been asked for exactly once.
    shot.render(SoundParameters{}, false, 0, false);
    EXPECT_TRUE(shot.stopped);
    updateSounds();
    EXPECT_EQ(shot.removals, 1);
}

TEST_F(SoundVoiceTest, ReleasingBuffersLeavesTheTable)
{
    TestVoice& v = newVoice(2);
    v.render(SoundParameters{}, true, 0, false);
    updateSounds();
    ASSERT_TRUE(v.playing);
    // Released while playing: the voice must also give up its table entry, or the next update
    // would work on a voice without buffers.
    v.releaseBuffers();
    EXPECT_EQ(v.soundBuffer(), nullptr);
    EXPECT_EQ(v.buffer3D(), nullptr);
    EXPECT_FALSE(v.playing);
    EXPECT_EQ(audibleSoundTable().count(&v), 0u);
    v.render(SoundParameters{}, true, 0, false); // silent, nothing called through null
    EXPECT_EQ(audibleSoundTable().count(&v), 0u);
}

TEST_F(SoundVoiceTest, SweepSurvivesAVoiceDestroyedAfterRendering)
{
    for (int i = 0; i < 10; ++i)
        newVoice(2);
    for (auto& v : voices)
        v->render(SoundParameters{}, true, 0, false);
    // The table is keyed by voice pointers, so a voice destroyed between render and update must
    // remove its own entry; ten entries become nine.
    voices.erase(voices.begin() + 3); // leaves the table on destruction
    EXPECT_EQ(audibleSoundTable().size(), 9u);
    // The first update only clears the rendered marks; the second finds none set and has to erase
    // all nine entries while walking the table.
    updateSounds();
    updateSounds(); // every entry swept out in one walk
    EXPECT_TRUE(audibleSoundTable().empty());
}

// Creation failures leave the sound silent.
TEST_F(SoundVoiceTest, FailedDuplicationLeavesTheVoiceSilent)
{
    FakeDirectSound fake(device.get());
    fake.failDuplicate = true;
    TestVoice v;
    v.placeAt(0, 0, 1);
    // The data buffer came from the real device, so duplication is the one step that fails here.
    EXPECT_FALSE(v.createBuffers(&fake, mono.get()));
    EXPECT_EQ(v.soundBuffer(), nullptr);
    EXPECT_EQ(v.buffer3D(), nullptr);
    v.render(SoundParameters{}, false, 0, false);
    EXPECT_TRUE(audibleSoundTable().empty());
    EXPECT_FALSE(v.createBuffers(device.get(), nullptr)); // no sound data
}

TEST_F(SoundVoiceTest, FailedCreationOrLockGivesNoDataBuffer)
{
    const Bytes wave = monoWave();
    DSBUFFERDESC desc;
    for (const int failure : {0, 1}) {
        // A new fake for each pass, so neither flags nor reference count carry over. Pass 0 fails
        // at creation, pass 1 at the lock.
        FakeDirectSound fake(device.get());
        fake.failSecondaryBuffers = failure == 0;
        fake.lockFailingBuffers = failure == 1;
        EXPECT_FALSE(createWaveSoundBuffer(&fake, wave.data(), wave.size(), false, soundDeviceCaps(), desc)) << failure;
        // Back at the test's own reference: any reference taken on the device was given back on
        // the failure path.
        EXPECT_EQ(fake.refs, 1u);
    }
}

TEST_F(SoundVoiceTest, MalformedWaveGivesNoDataBuffer)
{
    Bytes wave = monoWave();
    wave[40] = 0xFF; // the data size's high byte: far beyond the file
    DSBUFFERDESC desc;
    EXPECT_FALSE(createWaveSoundBuffer(device.get(), wave.data(), wave.size(), false, soundDeviceCaps(), desc));
}

TEST_F(SoundVoiceTest, DataBufferHoldsTheSamplesAndItsFlags)
{
    const Bytes samples = ramp(64, 3);
    const Bytes wave = pcmWave(1, 8000, 8, samples);
    DSBUFFERDESC desc;
    ComPtr<IDirectSoundBuffer> buffer = createWaveSoundBuffer(device.get(), wave.data(), wave.size(), false,
                                                              soundDeviceCaps(), desc);
    ASSERT_TRUE(buffer);
    // 64 samples of 8-bit mono are 64 bytes; the wave's header is not part of the buffer.
    EXPECT_EQ(desc.dwBufferBytes, 64u);
    EXPECT_EQ(desc.dwFlags, static_cast<DWORD>(DSBCAPS_LOCSOFTWARE | 0x200B0));
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    // Locking the whole buffer from offset 0 does not wrap, so all the bytes come in the first
    // piece.
    ASSERT_EQ(buffer->Lock(0, 64, &p1, &n1, &p2, &n2, 0), DS_OK);
    ASSERT_EQ(n1, 64u);
    EXPECT_EQ(Bytes(static_cast<uint8_t*>(p1), static_cast<uint8_t*>(p1) + n1), samples);
    buffer->Unlock(p1, n1, p2, n2);
}

TEST(WaveBufferFlags, FollowChannelsAccelerationAndHardware)
{
    // Zeroed capabilities mean no hardware buffers at all.
    DSCAPS none{}, hardware{};
    hardware.dwMaxHw3DStaticBuffers = 8;
    hardware.dwMaxHwMixingStaticBuffers = 8;
    // Deferred location takes both the acceleration argument and hardware buffers; if either is
    // missing the buffer goes to software. The remaining flags depend on the channel count alone.
    EXPECT_EQ(waveBufferFlags(1, true, hardware), static_cast<DWORD>(DSBCAPS_LOCDEFER | 0x200B0));
    EXPECT_EQ(waveBufferFlags(2, true, hardware), static_cast<DWORD>(DSBCAPS_LOCDEFER | 0xA0));
    EXPECT_EQ(waveBufferFlags(1, true, none), static_cast<DWORD>(DSBCAPS_LOCSOFTWARE | 0x200B0));
    EXPECT_EQ(waveBufferFlags(1, false, hardware), static_cast<DWORD>(DSBCAPS_LOCSOFTWARE | 0x200B0));
    EXPECT_EQ(waveBufferFlags(2, false, none), static_cast<DWORD>(DSBCAPS_LOCSOFTWARE | 0xA0));
}

} // namespace
} // namespace Tk3D
