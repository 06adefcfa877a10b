// The world's sound events and music on the test machine's sound output (the ALSA null device)
// and DirectMusic: "Events.txt" of a temporary data tree bound into the world's lists, the output
// volume, the foul sound of the commentary, and a playlist played through to its segment ends.
#include <gtest/gtest.h>

#include <dmusici.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/core/ComPtr.h"
#include "engine/core/Random.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/resource/tests/HostPath_win.h"
#include "engine/resource/tests/TempTree_win.h"
#include "engine/sound/Sound3D_win.h"
#include "engine/sound/tests/SoundTestSupport_win.h"
#include "game/world/SoundEvents_win.h"
#include "game/world/WorldDevice_win.h"
#include "game/world/WorldEffects_win.h"
#include "platform/dxsound/MusicManager_win.h"

namespace Tk3D {
namespace {

using namespace Testing;

class SoundEvents : public BoundSoundTest {
protected:
    void SetUp() override
    {
        BoundSoundTest::SetUp();
        resetResourceSearch();
        ASSERT_EQ(mountResources(m_tree.path().c_str()), 1);
        m_tree.write("Music/playlist.txt", std::string());
        for (const char* name : {"pit1.wav", "pit2.wav", "pit3.wav", "out.wav", "cue.wav", "miscue.wav", "slate.wav",
                                 "foul.wav", "rack.wav", "rail.wav", "ball ball.wav"})
            m_tree.write(std::string("sound/") + name, monoWave());
        JWorld::releaseInstance();
        world = &JWorld::instance();
        world->device = {new CWorldDevice, {[](CWorldDevice* d) { delete d; }}};
        world->setEffects(&deviceWorldEffects());
    }
    void TearDown() override
    {
        clearMusicQueue(); // before the music manager goes with the sound output
        setOneShotSoundGroup(nullptr);
        world = nullptr;
        JWorld::releaseInstance();
        clearResourceCaches();
        resetResourceSearch();
        BoundSoundTest::TearDown();
    }

    ComPtr<IDirectSoundBuffer> output() { return ComPtr<IDirectSoundBuffer>::attach(getPrimarySoundBuffer()); }
    // The error loadSoundEvents raises, or "" without one.
    std::string loadError()
    {
        try {
            loadSoundEvents();
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    }

    TempTree m_tree;
    JWorld* world = nullptr;
};

TEST_F(SoundEvents, BindsTheEventListsAndTakesTheOutputVolume)
{
    m_tree.write("Sound/Events.txt", "Ball_Pit { pit1.wav pit2.wav pit3.wav }\r\n"
                                     "Ball_Out { out.wav } Cue_Ball { cue.wav } Miscue { miscue.wav }\r\n"
                                     "Ball_Slate { slate.wav } Foul { foul.wav } Racking { rack.wav }\r\n"
                                     "ball_rail { rail.wav } ball_ball { \"ball ball.wav\" }\r\n");
    ASSERT_EQ(output()->SetVolume(-2000), DS_OK);
    world->volume = -1;
    loadSoundEvents();
    EXPECT_EQ(world->savedOutputVolume, -2000);
    EXPECT_FLOAT_EQ(world->volume, 0.1f) << "the setting starts at the output's level";

    CWorldDevice& d = *world->device;
    const std::vector<std::pair<std::vector<JPtr<JMappedSoundData>>*, std::size_t>> lists = {
        {d.ballPitSounds, 3},   {d.ballOutSounds, 1}, {d.cueBallSounds, 1}, {d.miscueSounds, 1},
        {d.ballSlateSounds, 1}, {d.foulSounds, 1},    {d.rackingSounds, 1}, {d.turnStartSounds, 0},
    };
    for (const auto& [list, size] : lists) {
        ASSERT_TRUE(list);
        EXPECT_EQ(list->size(), size);
    }
    EXPECT_EQ(d.ballPitSounds, &world->findNamed("BALL_PIT")) << "the lists are the named ones";
    EXPECT_EQ(d.turnStartSounds, &world->findNamed("turn_start")) << "an event the file lacks is bound empty";
    EXPECT_EQ(world->findNamed("ball_rail").size(), 1u);
    EXPECT_EQ(world->findNamed("Ball_Ball").size(), 1u);

    // A volume the player chose is applied; the output's own level is kept for the world's end.
    ASSERT_EQ(output()->SetVolume(-3000), DS_OK);
    world->volume = 0.5f;
    loadSoundEvents();
    EXPECT_EQ(world->savedOutputVolume, -3000);
    LONG applied = 0;
    ASSERT_EQ(output()->GetVolume(&applied), DS_OK);
    EXPECT_EQ(applied, -602);
    output()->SetVolume(0);

    // The commentary's foul, in any case, plays the "Foul" event; other keys play nothing.
    JPtr<JGroup> sounds = makeJ<JGroup>();
    setOneShotSoundGroup(sounds.get());
    world->showMessage("FOUL", {"Anna"});
    EXPECT_EQ(sounds->getNumChildren(), 1u);
    world->showMessage("foul2", {"Anna"});
    EXPECT_EQ(sounds->getNumChildren(), 1u);
    deviceWorldEffects().playSound("Turn_Start", CMatrix::identity(), 1.5f);
    EXPECT_EQ(sounds->getNumChildren(), 1u) << "an empty event plays nothing";
}

TEST_F(SoundEvents, RefusesBrokenEventFiles)
{
    m_tree.write("sound/bad.wav", std::string("RIFF\x04\x00\x00\x00WAVX", 12));
    const struct {
        const char* events;
        const char* error; // the start of the message, "" for none
    } cases[] = {
        {"stray.wav", "Section is expected"},
        {"Foul { foul.wav { rack.wav } }", "Opening section while data is expected"},
        {"Foul { missing.wav }", "Can not open resource file"},
        {"Foul { bad.wav }", "Sound file \"bad.wav\" is not a playable wave"},
        {"Foul { foul.wav } FOUL { rack.wav }", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.events);
        clearResourceCaches();
        m_tree.write("Sound/Events.txt", c.events);
        const std::string error = loadError();
        if (*c.error)
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        else
            EXPECT_EQ(error, "");
    }
    EXPECT_EQ(world->findNamed("Foul").size(), 2u) << "a repeated event adds to its list";
    clearResourceCaches();
    m_tree.write("Sound/Events.txt", "Ball_Pit { pit1.wav } Foul { missing.wav }");
    EXPECT_NE(loadError().find("Can not open resource file"), std::string::npos);
    EXPECT_EQ(world->findNamed("Foul").size(), 2u) << "a failed load keeps the lists it found";
    EXPECT_EQ(world->device->foulSounds, &world->findNamed("Foul"));
    clearResourceCaches();
    m_tree.write("Sound/Events.txt", "Foul { foul.wav }");
    std::remove((m_tree / "Music\\playlist.txt").c_str());
    EXPECT_NE(loadError().find("Can not open resource file"), std::string::npos) << "no playlist";
}

// A playlist of three music files (of different lengths, so that each is known by its size) and a
// text file, in the form the measurement found DirectMusic plays to its end here.
class Playlist : public SoundEvents {
protected:
    void SetUp() override
    {
        SoundEvents::SetUp();
        m_tree.write("Sound/Events.txt", "");
        m_tree.write("Music/one.wav", musicWave(150));
        m_tree.write("Music/two.wav", musicWave(250));
        m_tree.write("Music/three.wav", musicWave(350));
        m_tree.write("Music/notes.txt", "not music");
        m_tree.write("Music/playlist.txt", "one.wav notes.txt two.wav three.wav");
        sizes = {{musicWave(150).size(), "one"}, {musicWave(250).size(), "two"}, {musicWave(350).size(), "three"}};
    }

    std::map<std::size_t, std::string> sizes;
};

// The real DirectMusic loads, plays, changes its volume and stops (moving on at each end is
// below).
TEST_F(Playlist, LoadsShuffledPlaysAndStopsPromptly)
{
    ASSERT_TRUE(getMusicManager());
    world->musicVolume = 0.5f;
    seedRandom(3);
    loadSoundEvents();
    const CMusicPlaylist& playlist = musicPlaylist();
    ASSERT_EQ(playlist.files().size(), 3u) << "the text file is left out";
    std::vector<std::string> order;
    for (const CMusicFile& file : playlist.files())
        order.push_back(sizes.at(file.size));
    std::vector<std::string> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"one", "three", "two"}));
    EXPECT_NE(order, (std::vector<std::string>{"one", "two", "three"})) << "seed 3 shuffles the list";
    EXPECT_TRUE(playlist.playing());
    long master = 0;
    IDirectMusicPerformance8* performance = getMusicManager()->GetPerformance();
    ASSERT_EQ(performance->GetGlobalParam(GUID_PerfMasterVolume, &master, sizeof master), S_OK);
    EXPECT_EQ(master, -602);
    updateMusic();
    EXPECT_TRUE(playlist.playing());

    // A lower music volume only changes the master volume.
    world->musicVolume = 0.25f;
    const uint32_t playingIndex = playlist.currentIndex();
    playCurrentMusic();
    ASSERT_EQ(performance->GetGlobalParam(GUID_PerfMasterVolume, &master, sizeof master), S_OK);
    EXPECT_EQ(master, -1204);
    EXPECT_EQ(playlist.currentIndex(), playingIndex);
    EXPECT_TRUE(playlist.playing());

    const DWORD clearing = GetTickCount();
    clearMusicQueue();
    // No notification comes under Wine: the stop waits its bound out (the bound itself is checked
    // on a fake device's clock in MusicPlaylistTest). Here only that it ends on the real clock,
    // with room for a loaded machine.
    EXPECT_LT(GetTickCount() - clearing, 20 * kMusicStopWaitMs) << "the stop's wait is bounded";
    EXPECT_FALSE(playlist.playing());
    EXPECT_TRUE(playlist.files().empty());
    EXPECT_EQ(playlist.currentIndex(), playingIndex) << "the index stays for the next load";
}

// DirectMusic under Wine 8.0 reports neither a segment's end nor its length (see the music
// manager's tests): the playlist moves on when the file's own playing time has played, so every
// tune of the list comes in its turn and the order starts over after the last.
TEST_F(Playlist, MovesOnToTheNextTuneWhenOneHasPlayed)
{
    ASSERT_TRUE(getMusicManager());
    world->musicVolume = 0.5f;
    loadSoundEvents();
    const CMusicPlaylist& playlist = musicPlaylist();
    ASSERT_EQ(playlist.files().size(), 3u);
    std::vector<uint32_t> visited{playlist.currentIndex()};
    // Bounded only against a playlist that never moves: the tunes take about a second in all.
    const DWORD start = GetTickCount();
    while (visited.size() < 4 && GetTickCount() - start < 30000) {
        updateMusic();
        if (playlist.currentIndex() != visited.back())
            visited.push_back(playlist.currentIndex());
        Sleep(5);
    }
    ASSERT_EQ(visited.size(), 4u) << "the playlist stopped moving at index " << visited.back();
    for (std::size_t k = 1; k < visited.size(); ++k)
        EXPECT_EQ(visited[k], (visited[k - 1] + 1) % 3u);
    EXPECT_TRUE(playlist.playing());
    clearMusicQueue();
    EXPECT_FALSE(playlist.playing());
}

TEST_F(Playlist, NothingPlaysAtMusicVolumeZero)
{
    world->musicVolume = 0;
    loadSoundEvents();
    EXPECT_EQ(musicPlaylist().files().size(), 3u);
    EXPECT_FALSE(musicPlaylist().playing());
}

// The game's own data: "Sound/Events.txt" and "Music/playlist.txt" of data/Media with the waves
// and tunes the build generated. Every event the game plays has sounds, each of which becomes a
// DirectSound buffer, and DirectMusic takes every tune of the playlist.
TEST_F(SoundEvents, TheGamesOwnSoundsAndMusicLoad)
{
    resetResourceSearch();
    clearResourceCaches();
    ASSERT_EQ(mountResources(hostPathForWine(TK_MEDIA_DIR).c_str()), 1);
    ASSERT_EQ(mountResources(hostPathForWine(TK_GENERATED_MEDIA_DIR).c_str()), 1);
    ASSERT_TRUE(getMusicManager());
    world->musicVolume = 0.5f;
    loadSoundEvents();

    for (const char* event : {"Ball_Pit", "Ball_Out", "Cue_Ball", "Miscue", "Ball_Slate", "Foul", "Racking",
                              "Turn_Start", "ball_rail", "ball_ball"}) {
        SCOPED_TRACE(event);
        const std::vector<JPtr<JMappedSoundData>>& sounds = world->findNamed(event);
        EXPECT_FALSE(sounds.empty());
        for (const JPtr<JMappedSoundData>& sound : sounds) {
            sound->onSoundDeviceCreated();
            EXPECT_TRUE(sound->getInterface()) << "DirectSound took no buffer of it";
        }
    }
    EXPECT_EQ(world->device->ballPitSounds, &world->findNamed("Ball_Pit"));
    EXPECT_EQ(world->device->turnStartSounds->size(), 1u);

    // Both tunes become segments (the test segment of each was made and deleted), and one plays.
    EXPECT_EQ(musicPlaylist().files().size(), 2u);
    EXPECT_TRUE(musicPlaylist().playing());
    clearMusicQueue();
}

} // namespace
} // namespace Tk3D
