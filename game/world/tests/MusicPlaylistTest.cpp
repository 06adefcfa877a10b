#include "game/world/MusicPlaylist.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>

#include "engine/core/Random.h"

namespace Tk3D {
namespace {

// A music device that plays files whose bytes start with "MUS" (or "MThd"), keeps a log of what it is asked
// and hands out the notifications a test queues.
class FakeMusicDevice final : public IMusicDevice {
public:
    Segment createSegment(const uint8_t* data, std::size_t size) override
    {
        const std::string bytes(reinterpret_cast<const char*>(data), size);
        if (bytes.rfind("MUS", 0) != 0 && bytes.rfind("MThd", 0) != 0)
            return 0;
        segments[++lastSegment] = bytes;
        return lastSegment;
    }
    void deleteSegment(Segment s) override { log.push_back("delete " + segments.at(s)), segments.erase(s); }
    bool play(Segment s) override
    {
        played.push_back(segments.at(s));
        log.push_back("play " + segments.at(s));
        return true;
    }
    bool stop(Segment s) override
    {
        log.push_back("stop " + segments.at(s));
        return stopSucceeds;
    }
    void setSegmentNotification(Segment s, bool on) override
    {
        log.push_back(std::string(on ? "notify on " : "notify off ") + segments.at(s));
    }
    std::optional<CMusicNotification> takeNotification() override
    {
        if (pending.empty())
            return std::nullopt;
        const CMusicNotification n = pending.front();
        pending.pop_front();
        return n;
    }
    std::optional<uint32_t> segmentLengthMs(Segment) override { return length; }
    void setMasterVolume(int32_t v) override { log.push_back("volume " + std::to_string(v)); }
    uint32_t nowMs() override { return clock; }
    void pause() override
    {
        clock += 10;
        ++pauses;
    }

    void end() { pending.push_back({true, CMusicNotification::kSegmentEnd}); }

    std::map<Segment, std::string> segments;
    Segment lastSegment = 0;
    std::vector<std::string> log;
    std::vector<std::string> played;
    std::deque<CMusicNotification> pending;
    bool stopSucceeds = true;
    std::optional<uint32_t> length; // what the device reports of every segment
    uint32_t clock = 0;
    int pauses = 0;
};

class MusicPlaylist : public testing::Test {
protected:
    void SetUp() override { seedRandom(7); }

    std::vector<CMusicFile> files(const std::vector<std::string>& texts)
    {
        std::vector<CMusicFile> out;
        for (const std::string& t : texts) {
            m_storage.push_back(t);
            const std::string& s = m_storage.back();
            out.push_back({nullptr, reinterpret_cast<const uint8_t*>(s.data()), s.size()});
        }
        return out;
    }

    FakeMusicDevice device;
    CMusicPlaylist playlist;

private:
    std::deque<std::string> m_storage;
};

TEST_F(MusicPlaylist, PlaysAShuffledOrderAndRepeatsItAfterTheWrap)
{
    const std::vector<CMusicFile> candidates = files({"MUS a", "text, not music", "MUS b", "MUS c"});
    const uint64_t draws = randomDrawCount();
    playlist.load(&device, candidates, 0.5f);
    EXPECT_EQ(randomDrawCount() - draws, 2u) << "one shuffle of three files";
    ASSERT_EQ(playlist.files().size(), 3u) << "the text file is left out";
    EXPECT_TRUE(device.segments.size() == 1 && playlist.playing()) << "test segments are deleted";
    EXPECT_EQ(device.log.back(), "volume -602");

    // Every end moves on; after the third the same order starts over.
    for (int i = 0; i < 5; ++i) {
        device.end();
        playlist.update(&device, 0.5f);
    }
    ASSERT_EQ(device.played.size(), 6u);
    const std::vector<std::string> first(device.played.begin(), device.played.begin() + 3);
    EXPECT_EQ(std::vector<std::string>(device.played.begin() + 3, device.played.end()), first);
    EXPECT_NE(first, (std::vector<std::string>{"MUS a", "MUS b", "MUS c"})) << "seed 7 shuffles this list";
    EXPECT_EQ(playlist.currentIndex(), 2u);

    // A new load keeps the index, modulo the new length.
    playlist.clear(&device);
    EXPECT_FALSE(playlist.playing());
    EXPECT_EQ(playlist.currentIndex(), 2u);
    playlist.load(&device, files({"MUS x", "MUS y"}), 0.5f);
    EXPECT_EQ(playlist.currentIndex(), 0u);
}

TEST_F(MusicPlaylist, OnlySegmentEndsMoveOn)
{
    playlist.load(&device, files({"MUS a", "MUS b"}), 0.5f);
    device.pending = {{false, CMusicNotification::kSegmentEnd}, // another notification type
                      {true, 0},                                // segment start
                      {true, CMusicNotification::kSegmentAbort}};
    playlist.update(&device, 0.5f);
    EXPECT_TRUE(device.pending.empty()) << "every notification is taken";
    EXPECT_EQ(device.played.size(), 1u);
    EXPECT_EQ(playlist.currentIndex(), 0u);
}

TEST_F(MusicPlaylist, NothingPlaysWithoutVolumeDeviceOrFiles)
{
    playlist.load(&device, files({"MUS a", "MUS b"}), 0.0f);
    EXPECT_EQ(playlist.files().size(), 2u) << "the playlist is loaded";
    EXPECT_TRUE(device.played.empty());
    EXPECT_FALSE(playlist.playing());
    device.end();
    playlist.update(&device, 0.0f);
    EXPECT_TRUE(device.played.empty());
    EXPECT_EQ(playlist.currentIndex(), 0u);

    // Raising the volume from 0 goes through a new load.
    playlist.clear(&device);
    playlist.load(&device, files({"MUS a"}), 0.25f);
    EXPECT_EQ(device.played.size(), 1u);
    EXPECT_EQ(device.log.back(), "volume -1204");

    CMusicPlaylist none;
    none.load(nullptr, files({"MUS a"}), 0.5f);
    EXPECT_TRUE(none.files().empty());
    CMusicPlaylist empty;
    empty.load(&device, files({"not music"}), 0.5f);
    EXPECT_FALSE(empty.playing());
}

TEST_F(MusicPlaylist, AVolumeChangeWhilePlayingOnlySetsTheMasterVolume)
{
    playlist.load(&device, files({"MUS a"}), 0.5f);
    device.log.clear();
    playlist.playCurrent(&device, 0.25f);
    EXPECT_EQ(device.log, (std::vector<std::string>{"volume -1204"}));
}

TEST_F(MusicPlaylist, StoppingWaitsForTheEndAtMostAWhile)
{
    const struct {
        const char* name;
        std::deque<CMusicNotification> pending;
        bool stopSucceeds;
        int pauses;
        bool removesNotification;
    } cases[] = {
        {"abort arrives", {{false, 1}, {true, 0}, {true, CMusicNotification::kSegmentAbort}}, true, 0, true},
        {"end arrives", {{true, CMusicNotification::kSegmentEnd}}, true, 0, true},
        {"nothing arrives", {}, true, int(kMusicStopWaitMs / 10), true},
        {"stop fails", {}, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMusicDevice d;
        CMusicPlaylist p;
        p.load(&d, files({"MUS a"}), 0.5f);
        d.log.clear();
        d.pending = c.pending;
        d.stopSucceeds = c.stopSucceeds;
        p.stop(&d, true);
        EXPECT_EQ(d.pauses, c.pauses);
        std::vector<std::string> expected = {"stop MUS a"};
        if (c.removesNotification)
            expected.push_back("notify off MUS a");
        expected.push_back("delete MUS a");
        EXPECT_EQ(d.log, expected);
        EXPECT_FALSE(p.playing());
        EXPECT_TRUE(d.segments.empty());
    }
}

// Where the device reports no end, a segment moves on once its length has played, plus the grace
// for a late report: the length the device gives, or else the file's own playing time. A report
// that comes after the clock moved on is passed over.
TEST_F(MusicPlaylist, MovesOnWhenTheLengthHasPlayedWithoutAnEndReport)
{
    device.length = 1000;
    playlist.load(&device, files({"MUS a", "MUS b"}), 0.5f);
    ASSERT_EQ(device.played.size(), 1u);
    device.clock += 1000 + kMusicEndGraceMs - 1;
    playlist.update(&device, 0.5f);
    EXPECT_EQ(device.played.size(), 1u) << "still within the grace";
    device.clock += 1;
    playlist.update(&device, 0.5f);
    EXPECT_EQ(device.played.size(), 2u) << "the length has played";
    device.end(); // the first segment's late report
    playlist.update(&device, 0.5f);
    EXPECT_EQ(device.played.size(), 2u) << "a late report moves nothing";
    device.end(); // the second segment's own report, in time
    playlist.update(&device, 0.5f);
    EXPECT_EQ(device.played.size(), 3u);

    // No length from the device: a standard MIDI file's own, here 96 ticks at 96 a quarter note and
    // 500000 microseconds a quarter, half a second.
    CMusicPlaylist midi;
    FakeMusicDevice quiet;
    const std::string tune("MThd\0\0\0\6\0\0\0\1\0\x60"
                           "MTrk\0\0\0\x0c\0\x90\x3c\x64\x60\x80\x3c\0\0\xff\x2f\0",
                           34);
    midi.load(&quiet, files({tune}), 0.5f);
    ASSERT_TRUE(midi.playing());
    quiet.clock += 500 + kMusicEndGraceMs - 1;
    midi.update(&quiet, 0.5f);
    EXPECT_EQ(quiet.played.size(), 1u);
    quiet.clock += 1;
    midi.update(&quiet, 0.5f);
    EXPECT_EQ(quiet.played.size(), 2u) << "the one tune starts over";

    // Neither length: only a report moves on.
    CMusicPlaylist unknown;
    FakeMusicDevice silent;
    unknown.load(&silent, files({"MUS x", "MUS y"}), 0.5f);
    silent.clock += 1000000;
    unknown.update(&silent, 0.5f);
    EXPECT_EQ(silent.played.size(), 1u);
}

} // namespace
} // namespace Tk3D
