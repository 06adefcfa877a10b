/*
 * Loads the world's event sounds and drives its background music through DirectMusic. One playlist
 * lives for the whole process, while the device adapter it works on is made anew for each call
 * from the current music manager. Event sounds are held by name in the world's device members,
 * with direct pointers to the lists the game uses most directly. Loading runs in a fixed order:
 * output volume, event sounds, list pointers, then the playlist.
 */
#include "game/world/SoundEvents_win.h"

#include <dmusici.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "engine/core/ComPtr.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/sound/Sound3D_win.h"
#include "engine/sound/SoundMath.h"
#include "engine/sound/SoundSystem_win.h"
#include "engine/text/NameLists.h"
#include "engine/text/StructuredDataText.h"
#include "game/world/WorldDevice_win.h"
#include "game/world/WorldEffects_win.h"
#include "platform/dxsound/MusicManager_win.h"
#include "platform/dxsound/WaveFile.h"

namespace Tk3D {

namespace {

// The playlist's music device over DirectMusic: segments are CMusicSegment objects of the sound
// system's music manager.
class CDirectMusicDevice final : public IMusicDevice {
public:
    explicit CDirectMusicDevice(CMusicManager& manager) : m_manager(manager) {}

    Segment createSegment(const uint8_t* data, std::size_t size) override
    {
        // The size is passed on as a DWORD, which would cut a larger one: 0x100000010 would become
        // 0x10.
        if (size > 0xFFFFFFFFu)
            return 0;
        // A standard MIDI file starts with "MThd". The size test comes first so that memcmp stays
        // inside a file shorter than four bytes.
        const bool midi = size >= 4 && std::memcmp(data, "MThd", 4) == 0;
        CMusicSegment* segment = nullptr;
        if (FAILED(m_manager.CreateSegmentFromMemory(&segment, data, DWORD(size), true, midi)))
            return 0;
        return reinterpret_cast<Segment>(segment);
    }
    void deleteSegment(Segment segment) override { delete of(segment); }
    bool play(Segment segment) override { return SUCCEEDED(of(segment)->Play(0)); }
    bool stop(Segment segment) override { return SUCCEEDED(of(segment)->Stop(0)); }
    void setSegmentNotification(Segment segment, bool on) override
    {
        if (on)
            of(segment)->AddNotificationType(GUID_NOTIFICATION_SEGMENT);
        else
            of(segment)->RemoveNotificationType(GUID_NOTIFICATION_SEGMENT);
    }
    // DirectMusic's length of the segment (music time), in milliseconds at the performance's tempo
    // from now on, where the segment has one (under Wine it has none).
    std::optional<uint32_t> segmentLengthMs(Segment segment) override
    {
        // Music time depends on the tempo, so the start and the end are both converted to
        // reference time and subtracted. Without a usable length the result is none, and the
        // playlist falls back on the file's own playing time.
        MUSIC_TIME length = 0;
        if (FAILED(of(segment)->GetSegment()->GetLength(&length)) || length <= 0)
            return std::nullopt;
        IDirectMusicPerformance8* performance = m_manager.GetPerformance();
        MUSIC_TIME now = 0;
        REFERENCE_TIME from = 0, to = 0;
        if (!performance || FAILED(performance->GetTime(nullptr, &now)) ||
            FAILED(performance->MusicToReferenceTime(now, &from)) ||
            FAILED(performance->MusicToReferenceTime(now + length, &to)) || to <= from)
            return std::nullopt;
        // Reference time counts units of 100 ns, 10000 to a millisecond: a difference of
        // 1800000000 gives 180000 ms, or three minutes. The cap applies before the value is
        // narrowed to 32 bits.
        return uint32_t(std::min<REFERENCE_TIME>((to - from) / 10000, UINT32_MAX));
    }
    std::optional<CMusicNotification> takeNotification() override
    {
        DMUS_NOTIFICATION_PMSG* msg = nullptr;
        // Compared with S_OK rather than tested with SUCCEEDED, because an empty queue answers
        // S_FALSE, which also counts as success.
        if (m_manager.GetNotificationPMsg(&msg) != S_OK || !msg)
            return std::nullopt;
        CMusicNotification n;
        n.segment = msg->guidNotificationType == GUID_NOTIFICATION_SEGMENT;
        n.option = msg->dwNotificationOption;
        // The fields are copied out above because the message must not be read once it is freed.
        m_manager.FreePMsg(msg);
        return n;
    }
    void setMasterVolume(int32_t hundredthsDb) override { m_manager.SetMasterVolume(hundredthsDb); }
    // The tick count wraps to 0 after about 49.7 days, so an interval has to be an unsigned
    // difference: 5 - 0xFFFFFFFB is 10.
    uint32_t nowMs() override { return GetTickCount(); }
    void pause() override { Sleep(1); }

private:
    static CMusicSegment* of(Segment segment) { return reinterpret_cast<CMusicSegment*>(segment); }

    CMusicManager& m_manager;
};

CMusicPlaylist& playlist()
{
    static CMusicPlaylist list;
    return list;
}

// Runs `step` with the music device of the sound system's music manager, or none.
template <class Step>
void withMusicDevice(Step&& step)
{
    if (CMusicManager* manager = getMusicManager()) {
        // The adapter lives for this one step only. That suffices because the playlist keeps
        // segment handles, which are plain CMusicSegment pointers that a later adapter can use as
        // well.
        CDirectMusicDevice device(*manager);
        step(&device);
    } else {
        step(static_cast<IMusicDevice*>(nullptr));
    }
}

// Keeps the output's volume and applies the setting, or takes the setting from the output.
void applyOutputVolume(JWorld& world)
{
    ComPtr<IDirectSoundBuffer> output = ComPtr<IDirectSoundBuffer>::attach(getPrimarySoundBuffer());
    if (!output)
        return;
    LONG current = 0;
    if (FAILED(output->GetVolume(&current)))
        return;
    // Read and saved before SetVolume; a second run would save the volume applied by the first
    // instead of the one found at the start.
    world.savedOutputVolume = int32_t(current);
    if (world.volume >= 0)
        output->SetVolume(volumeToHundredthsDb(world.volume));
    else
        world.volume = float(std::pow(10.0, double(current) * 0.0005));
}

// The sound of wave file `name` (folder "sound"); a file that is not a wave DirectSound can play
// is refused here, so a damaged file does not go silently unheard.
JPtr<JMappedSoundData> loadEventSound(const std::string& name)
{
    JPtr<JMappedMemory> wave = openResource(name, "sound");
    CWaveFile check;
    const JMappedMemory& bytes = *wave;
    const WaveError error = check.OpenFromMemory(bytes.getData(), bytes.getSize());
    if (error != WaveError::None)
        throw std::runtime_error("Sound file \"" + name + "\" is not a playable wave: " + waveErrorText(error));
    JPtr<JMappedSoundData> sound = makeJ<JMappedSoundData>(wave.get());
    sound->validate();
    return sound;
}

} // namespace

std::vector<JPtr<JMappedSoundData>>& JWorld::findNamed(const std::string& name)
{
    // An unknown name gets a new empty list, so the reference is always to a real entry. Later
    // insertions into the map do not move it.
    return worldDevice(*this).namedSounds[name];
}

void loadSoundEvents()
{
    JWorld& world = JWorld::instance();
    CWorldDevice& d = worldDevice(world);
    applyOutputVolume(world);

    CNamedLists events;
    {
        CStructuredDataText r(openResource("Events.txt", "Sound"), true);
        readNamedLists(r, events);
    }
    // Every sound is loaded before the lists are replaced: a file that fails leaves the world's
    // lists (and the references to them) as they were.
    CNamedSounds loaded;
    for (const auto& [event, files] : events) {
        // Taking the entry before the file loop gives an event without files an empty list too.
        std::vector<JPtr<JMappedSoundData>>& sounds = loaded[event];
        for (const std::string& file : files)
            sounds.push_back(loadEventSound(file));
    }
    d.namedSounds = std::move(loaded);
    // Replacing the map destroyed the old lists, so these pointers must be bound again after each
    // replacement. They stay good while entries are only added.
    d.ballPitSounds = &world.findNamed("Ball_Pit");
    d.ballOutSounds = &world.findNamed("Ball_Out");
    d.cueBallSounds = &world.findNamed("Cue_Ball");
    d.miscueSounds = &world.findNamed("Miscue");
    d.ballSlateSounds = &world.findNamed("Ball_Slate");
    d.foulSounds = &world.findNamed("Foul");
    d.rackingSounds = &world.findNamed("Racking");
    d.turnStartSounds = &world.findNamed("Turn_Start");

    // Comes last, so an error in the playlist leaves the event sounds already in place.
    loadPlaylist();
}

void CDeviceWorldEffects::playSound(const std::string& name, const CMatrix& at, float volume)
{
    JWorld& world = JWorld::instance();
    // Tested first because findNamed throws while the world has no device members; a sound asked
    // for that early is dropped.
    if (world.device)
        playRandomSound(&at, &world.findNamed(name), volume);
}

void CDeviceWorldEffects::updateMusic()
{
    // The qualification picks the free function; a bare updateMusic would find this member and
    // call itself without end.
    Tk3D::updateMusic();
}

void loadPlaylist()
{
    CMusicManager* manager = getMusicManager();
    // Returns before any file is opened, so without a music manager a missing playlist.txt raises
    // no error.
    if (!manager)
        return;
    std::vector<std::string> names;
    {
        CStructuredDataText r(openResource("playlist.txt", "Music"), true);
        names = readNameList(r);
    }
    std::vector<CMusicFile> files;
    for (const std::string& name : names) {
        JPtr<JMappedMemory> music = openResource(name, "Music");
        const JMappedMemory& bytes = *music;
        // The entry's owner keeps the mapping alive, and with it the bytes that data points to,
        // after `music` goes out of scope.
        files.push_back({JPtr<JClass>(music.get()), bytes.getData(), bytes.getSize()});
    }
    CDirectMusicDevice device(*manager);
    playlist().load(&device, files, JWorld::instance().musicVolume);
}

void playCurrentMusic()
{
    withMusicDevice([](IMusicDevice* device) { playlist().playCurrent(device, JWorld::instance().musicVolume); });
}

void updateMusic()
{
    withMusicDevice([](IMusicDevice* device) { playlist().update(device, JWorld::instance().musicVolume); });
}

void stopMusic(bool wait)
{
    withMusicDevice([wait](IMusicDevice* device) { playlist().stop(device, wait); });
}

void clearMusicQueue()
{
    // Can block for up to kMusicStopWaitMs, since clearing waits for the stopped segment's
    // notification.
    withMusicDevice([](IMusicDevice* device) { playlist().clear(device); });
}

const CMusicPlaylist& musicPlaylist()
{
    return playlist();
}

} // namespace Tk3D
