/*
 * Tests binding, rebinding and unbinding the one global sound device, and what stays quiet when
 * there is none. Recorders in the notify set log each created or lost event, and a fake device in
 * front of a real one counts references and can refuse the primary buffer. Device, notify set and
 * audible-sound table are shared by the whole process, so the tests that bind a device themselves
 * leave the system unbound when they finish.
 */
#include "engine/sound/SoundSystem_win.h"

#include <gtest/gtest.h>

#include <dmusici.h>

#include <vector>

#include "engine/sound/WaveSoundBuffer_win.h"
#include "engine/sound/tests/SoundTestSupport_win.h"
#include "platform/dxsound/MusicManager_win.h"

namespace Tk3D {
namespace {

using namespace Testing;

// Records the device events it is told, into a log shared by several recorders.
class RecordingNotify : public IDirectSoundNotify {
public:
    RecordingNotify(std::vector<std::pair<RecordingNotify*, bool>>& log) : m_log(log) {}
    void onSoundDeviceCreated() override { m_log.emplace_back(this, true); }
    void onSoundDeviceLost() override
    {
        m_log.emplace_back(this, false);
        if (unregisterOnLoss)
            soundNotifySet().erase(unregisterOnLoss);
    }
    // When set, this entry is erased from inside the loss callback, while the sound system is
    // still going through the registry.
    IDirectSoundNotify* unregisterOnLoss = nullptr;

private:
    std::vector<std::pair<RecordingNotify*, bool>>& m_log;
};

// Keeps an object registered for the length of a scope. The destructor also runs when an ASSERT
// leaves the test early, so the registry never keeps a pointer to a dead local.
struct Registered {
    explicit Registered(IDirectSoundNotify* n) : notify(n) { soundNotifySet().insert(n); }
    ~Registered() { soundNotifySet().erase(notify); }
    IDirectSoundNotify* notify;
};

TEST(SoundSystem, UnboundSystemIsSilent)
{
    initSoundSystem(nullptr, testWindow(), 1, 2, 22050, 16); // unbinding when unbound does nothing
    EXPECT_EQ(getSoundDevice(), nullptr);
    EXPECT_EQ(getPrimarySoundBuffer(), nullptr);
    EXPECT_EQ(getMusicManager(), nullptr);

    // A voice without a device has no buffers: it renders nothing and stays out of the table.
    TestVoice voice;
    voice.placeAt(0, 0, 2);
    EXPECT_FALSE(voice.createBuffers(nullptr, nullptr));
    voice.render(SoundParameters{}, true, 0, false);
    EXPECT_TRUE(audibleSoundTable().empty());

    // The sweep does nothing without a device, even with an entry it would otherwise drop.
    audibleSoundTable()[&voice] = CSoundInfo{&voice, 1.0f};
    updateSounds();
    EXPECT_EQ(audibleSoundTable().size(), 1u);
    // The entry points at the local voice, so it has to go before the voice does.
    audibleSoundTable().clear();

    DSCAPS caps{};
    DSBUFFERDESC desc;
    const Bytes wave = monoWave();
    // The missing device is refused before the wave is even parsed, so the empty caps do not
    // matter here.
    EXPECT_FALSE(createWaveSoundBuffer(nullptr, wave.data(), wave.size(), false, caps, desc));
}

TEST_F(BoundSoundTest, BindsPrimaryBufferAndGettersAddReferences)
{
    IDirectSound8* got = getSoundDevice();
    ASSERT_EQ(got, device.get());
    // The getter added a reference for the caller, which has to be given back, or the device would
    // outlive the fixture.
    got->Release();
    IDirectSoundBuffer* primary = getPrimarySoundBuffer();
    ASSERT_NE(primary, nullptr);
    LONG volume = 1;
    EXPECT_EQ(primary->GetVolume(&volume), DS_OK);
    primary->Release();
    EXPECT_NE(getMusicManager(), nullptr);
}

TEST_F(BoundSoundTest, BindingTheSameDeviceAgainChangesNothing)
{
    IDirectSoundBuffer* before = getPrimarySoundBuffer();
    // Channels, rate and sample size all differ from a usual binding, yet an unchanged device
    // pointer makes the call return without touching the primary buffer.
    initSoundSystem(device.get(), testWindow(), 1, 1, 44100, 8);
    IDirectSoundBuffer* after = getPrimarySoundBuffer();
    EXPECT_EQ(before, after);
    before->Release();
    after->Release();
}

TEST(SoundSystem, TellsRegisteredObjectsInAddressOrderAndSurvivesUnregistering)
{
    std::vector<std::pair<RecordingNotify*, bool>> log;
    // Array elements have a known address order, which separate locals would not have.
    RecordingNotify pair[2] = {RecordingNotify(log), RecordingNotify(log)};
    RecordingNotify* low = &pair[0];
    RecordingNotify* high = &pair[1];
    // The higher address is registered first, so the order seen in the log cannot come from the
    // order of registration.
    Registered r1(high), r2(low);

    ComPtr<IDirectSound8> device = createTestDevice();
    ASSERT_TRUE(device);
    initSoundSystem(device.get(), testWindow(), 1, 2, 22050, 16);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], std::make_pair(low, true));
    EXPECT_EQ(log[1], std::make_pair(high, true));

    // The first one told about the loss takes the second out of the registry: it is not told.
    low->unregisterOnLoss = high;
    log.clear();
    initSoundSystem(nullptr, testWindow(), 1, 2, 22050, 16);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], std::make_pair(low, false));
}

// References that the platform's DirectMusic keeps on a device after its performance closed down
// (Wine's keeps some); they are not the sound system's to release.
ULONG musicLeftOverReferences(IDirectSound8* real)
{
    // A music manager is run alone on a fake device to measure what DirectMusic leaves behind. The
    // inner scope destroys the manager before the count is read.
    FakeDirectSound fake(real);
    {
        CMusicManager music;
        music.Initialize(testWindow(), 128, DMUS_APATH_SHARED_STEREOPLUSREVERB, reinterpret_cast<IDirectSound*>(&fake));
    }
    // The fake starts out with one reference, so whatever exceeds 1 was left over.
    return fake.refs - 1;
}

TEST(SoundSystem, ReleasesTheDeviceOnceOnly)
{
    ComPtr<IDirectSound8> real = createTestDevice();
    ASSERT_TRUE(real);
    FakeDirectSound fake(real.get());
    fake.AddRef(); // someone else holds the device too
    initSoundSystem(&fake, testWindow(), 1, 2, 22050, 16);
    // One reference is the fake's own, one is the other holder's, and binding must have added at
    // least one more.
    EXPECT_GE(fake.refs, 3u);
    initSoundSystem(nullptr, testWindow(), 1, 2, 22050, 16);
    // Ours and the other holder's remain, besides what DirectMusic kept.
    EXPECT_EQ(fake.refs, 2u + musicLeftOverReferences(real.get()));
}

// The primary buffer is required for binding. When it fails, the system stays unbound without
// throwing, and the count of 1 shows that no reference to the device is kept.
TEST(SoundSystem, DeviceWithoutPrimaryBufferRunsSilent)
{
    ComPtr<IDirectSound8> real = createTestDevice();
    ASSERT_TRUE(real);
    FakeDirectSound fake(real.get());
    fake.failPrimaryBuffer = true;
    std::vector<std::pair<RecordingNotify*, bool>> log;
    RecordingNotify notify(log);
    Registered r(&notify);

    EXPECT_NO_THROW(initSoundSystem(&fake, testWindow(), 1, 2, 22050, 16));
    EXPECT_EQ(getSoundDevice(), nullptr);
    EXPECT_EQ(getPrimarySoundBuffer(), nullptr);
    EXPECT_EQ(getMusicManager(), nullptr);
    EXPECT_TRUE(log.empty()); // nothing was told to create sound resources
    EXPECT_EQ(fake.refs, 1u);
}

TEST(SoundSystem, PrimaryBufferFlagsFollowHardwareAcceleration)
{
    ComPtr<IDirectSound8> real = createTestDevice();
    ASSERT_TRUE(real);
    for (const uint8_t accel : {uint8_t{1}, uint8_t{0}}) {
        FakeDirectSound fake(real.get());
        initSoundSystem(&fake, testWindow(), accel, 2, 22050, 16);
        ASSERT_FALSE(fake.primaryFlags.empty());
        // The two values differ only in 0x08, the software location flag, which is added when
        // acceleration is off.
        EXPECT_EQ(fake.primaryFlags.front(), accel ? 0x91u : 0x99u);
        EXPECT_EQ(soundHardwareAcceleration(), accel != 0);
        // The fake lives on the stack of this loop pass, so the system must let go of it before
        // the pass ends.
        initSoundSystem(nullptr, testWindow(), 1, 2, 22050, 16);
    }
}

TEST(SoundSystem, RebindingMovesRegisteredObjectsToTheNewDevice)
{
    std::vector<std::pair<RecordingNotify*, bool>> log;
    RecordingNotify notify(log);
    Registered r(&notify);
    ComPtr<IDirectSound8> first = createTestDevice();
    ComPtr<IDirectSound8> second = createTestDevice();
    ASSERT_TRUE(first && second);
    initSoundSystem(first.get(), testWindow(), 1, 2, 22050, 16);
    initSoundSystem(second.get(), testWindow(), 1, 2, 22050, 16);
    EXPECT_EQ(currentSoundDevice(), second.get());
    initSoundSystem(nullptr, testWindow(), 1, 2, 22050, 16);
    // Binding a second device over the first reports the loss of the old one before the creation
    // of the new one, so an object can drop its old buffers before making new ones.
    const std::vector<std::pair<RecordingNotify*, bool>> expected = {{&notify, true},
                                                                     {&notify, false},
                                                                     {&notify, true},
                                                                     {&notify, false}};
    EXPECT_EQ(log, expected);
}

} // namespace
} // namespace Tk3D
