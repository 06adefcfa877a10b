// The generated sounds and music as the game reads them: every wave a PCM file the wave reader
// accepts, of its intended length, loud but never clipped, and bright or dull as the bodies that
// make it; every event the game plays listed in "Sound/Events.txt" with waves the generator makes;
// the tunes well-formed MIDI files of the length meant, named by "Music/playlist.txt".
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <span>
#include <string>

#include "data/generator/MusicLoops.h"
#include "data/generator/SoundWaves.h"
#include "data/tests/MediaFiles.h"
#include "data/tests/SourceScan.h"
#include "engine/bytes/ByteReader.h"
#include "engine/core/NameCompare.h"
#include "engine/text/NameLists.h"
#include "game/world/MusicLength.h"
#include "platform/dxsound/WaveFile.h"

using namespace Tk3D;
using namespace Tk3D::PoolData;

namespace {

// The events the game binds or plays by name (beyond those the source scan finds).
const char* const kGameEvents[] = {"Ball_Pit", "Ball_Out", "Cue_Ball",   "Miscue",    "Ball_Slate",
                                   "Foul",     "Racking",  "Turn_Start", "ball_rail", "ball_ball"};

// Maps each section name of the text to the wave files listed under it. The text is a local
// declared before the reader, so it outlives the whole parse.
CNamedLists eventLists()
{
    const std::string text = Testing::readMediaFile("Sound/Events.txt");
    CStructuredDataText reader;
    reader.open(text.data(), text.size());
    CNamedLists lists;
    readNamedLists(reader, lists);
    return lists;
}

// How often the wave crosses zero per second over its first `ms`: a measure of its brightness.
double crossingsPerSecond(const std::vector<int16_t>& samples, double ms)
{
    // The window is cut to the samples that exist, so a wave shorter than `ms` is measured over
    // its own length. At a rate of 22050, 20 ms would be 441 samples.
    const size_t count = std::min(samples.size(), size_t(ms * kSoundRate / 1000));
    size_t crossings = 0;
    // Zero counts with the positive side, so -1, 0, 1 is one crossing and 1, 0, 1 is none.
    for (size_t i = 1; i < count; ++i)
        crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    // A pure tone crosses zero twice a cycle, so a 1000 Hz tone gives about 2000.
    return double(crossings) * kSoundRate / double(count);
}

// The result refers into `sounds`, so the caller must keep that vector alive while using it. A
// missing name throws, which gtest reports as a failure of the running test.
const CGeneratedSound& soundNamed(const std::vector<CGeneratedSound>& sounds, const std::string& file)
{
    const auto it = std::find_if(sounds.begin(), sounds.end(),
                                 [&](const CGeneratedSound& s) { return s.file == file; });
    if (it == sounds.end())
        throw std::runtime_error("no sound " + file);
    return *it;
}

TEST(SoundWaves, EveryWaveIsAPlayablePcmOfItsLengthLoudAndUnclipped)
{
    const std::vector<CGeneratedSound> sounds = gameSounds();
    ASSERT_FALSE(sounds.empty());
    std::set<std::string, CNameLess> files;
    for (const CGeneratedSound& sound : sounds) {
        SCOPED_TRACE(sound.file);
        EXPECT_TRUE(files.insert(sound.file).second) << "made twice";
        const std::vector<uint8_t> bytes = waveFileOf(sound.samples);
        CWaveFile wave;
        ASSERT_EQ(wave.OpenFromMemory(bytes.data(), bytes.size()), WaveError::None);
        const WaveFormat& format = wave.GetFormat();
        EXPECT_EQ(format.formatTag, WaveFormat::kPcm);
        EXPECT_EQ(format.channels, 1) << "mono, to be placed in 3D";
        EXPECT_EQ(format.samplesPerSec, kSoundRate);
        EXPECT_EQ(format.bitsPerSample, 16);
        // The size is in bytes: the length is rounded to whole samples first, then doubled for 16
        // bits. At a rate of 22050, 100 ms would be 2205 samples and 4410 bytes.
        EXPECT_EQ(wave.GetSize(), uint32_t(std::lround(sound.intendedMs * kSoundRate / 1000)) * 2);

        int peak = 0;
        double energy = 0;
        for (int16_t s : sound.samples) {
            peak = std::max(peak, std::abs(int(s)));
            energy += double(s) * s;
        }
        EXPECT_LE(sound.peak, kSoundPeak);
        EXPECT_GE(sound.peak, 0.25f);
        // `sound.peak` is a fraction of full scale, and the margin of 2 leaves room for rounding:
        // 0.5 means 16383.5, so 16382 to 16385 pass.
        EXPECT_NEAR(peak, sound.peak * 32767, 2) << "scaled to its peak";
        EXPECT_LT(peak, 32767) << "clipped";
        // The root mean square as a fraction of full scale; the bound of 0.004 is about 131 of
        // 32767.
        const double rms = std::sqrt(energy / double(sound.samples.size())) / 32767;
        EXPECT_GT(rms, 0.004) << "next to silent";
        EXPECT_EQ(sound.samples.back(), 0) << "it must end in silence";
        // Its energy dies away: the last tenth holds little of it.
        double tail = 0;
        // A sound of constant loudness would hold about a tenth of its energy in the last tenth of
        // its samples, so the bound below only passes one that fades.
        for (size_t i = sound.samples.size() * 9 / 10; i < sound.samples.size(); ++i)
            tail += double(sound.samples[i]) * sound.samples[i];
        EXPECT_LT(tail, energy * 0.1);
    }

    // The same bytes on every run.
    EXPECT_EQ(gameSounds().front().samples, sounds.front().samples);
}

TEST(SoundWaves, HardHitsAreBrighterAndWoodAndRubberDuller)
{
    const std::vector<CGeneratedSound> sounds = gameSounds();
    // The clicks are measured over 20 ms, the thumps over 60 ms: a low sound crosses zero rarely,
    // and one crossing more or less shifts the result by 50 a second in 20 ms but by only about 17
    // in 60 ms.
    const double soft = crossingsPerSecond(soundNamed(sounds, "ball_ball_soft.wav").samples, 20);
    const double hard = crossingsPerSecond(soundNamed(sounds, "ball_ball_hard.wav").samples, 20);
    const double cushion = crossingsPerSecond(soundNamed(sounds, "ball_rail_long.wav").samples, 60);
    const double floor = crossingsPerSecond(soundNamed(sounds, "ball_floor.wav").samples, 60);
    const double cue = crossingsPerSecond(soundNamed(sounds, "cue_hit_firm.wav").samples, 20);
    EXPECT_GT(hard, soft * 1.05);
    EXPECT_GT(soft, 2000) << "a click rings in the kilohertz";
    EXPECT_LT(cushion, 1000) << "a thump is low";
    EXPECT_LT(floor, 1000);
    EXPECT_GT(cue, cushion);
    EXPECT_LT(cue, hard) << "leather is softer than resin";
}

// Checks both directions: played events need a section with waves, listed waves must be generated
// for that same event, and generated waves must be listed under their event.
TEST(SoundEvents, EveryEventThatTheGamePlaysListsGeneratedWaves)
{
    const CNamedLists events = eventLists();
    const std::vector<CGeneratedSound> sounds = gameSounds();
    std::set<std::string, CNameLess> played(std::begin(kGameEvents), std::end(kGameEvents));
    // Every literal event name of the game's code joins the list.
    const Testing::CSourceScan scan(std::string(TK_SOURCE_DIR) + "/game");
    // The scan sees only names written as a literal first argument; an event whose name reaches
    // the call through a variable has to stand in `kGameEvents`. Any literal given to `findNamed(`
    // is taken for an event too.
    for (const char* call : {"playSound(", "findNamed("})
        for (const Testing::CLiteralCall& c : scan.literalCalls(call))
            played.insert(c.literal);
    for (const std::string& event : played) {
        SCOPED_TRACE(event);
        const auto it = events.find(event);
        ASSERT_NE(it, events.end()) << "no section in Sound/Events.txt";
        EXPECT_FALSE(it->second.empty());
    }
    std::map<std::string, std::string, CNameLess> eventOfFile;
    for (const CGeneratedSound& sound : sounds)
        eventOfFile[sound.file] = sound.event;
    for (const auto& [event, files] : events)
        for (const std::string& file : files) {
            SCOPED_TRACE(event + ": " + file);
            const auto it = eventOfFile.find(file);
            ASSERT_NE(it, eventOfFile.end()) << "the generator makes no such wave";
            // Each file maps to one event, so a wave listed under two different events fails here
            // for one of them.
            EXPECT_TRUE(equalsIgnoringCase(it->second, event));
        }
    for (const CGeneratedSound& sound : sounds) {
        const auto it = events.find(sound.event);
        ASSERT_NE(it, events.end()) << sound.event;
        EXPECT_NE(std::find(it->second.begin(), it->second.end(), sound.file), it->second.end())
            << sound.file << " is made but not listed";
    }
}

// A parsed MIDI note: channel, key, start and end in ticks.
struct CNote {
    int channel, key;
    // Absolute ticks from the start of the track, not the deltas stored in the file.
    uint32_t on, off;
};

struct CParsedTune {
    // 500000 is MIDI's default of 120 quarters a minute, kept when the track sets no tempo. If
    // several tempo events occur, the last one stays.
    uint32_t microsPerQuarter = 500000;
    uint32_t endTick = 0;
    std::vector<CNote> notes;
    std::set<int> programmedChannels;
};

// Walks the single track event by event, summing deltas into absolute time and pairing note starts
// with ends. It checks with EXPECT because gtest's ASSERT macros need a function returning void,
// so parsing goes on after a failed check.
CParsedTune parseMidi(const std::vector<uint8_t>& file)
{
    CBigEndianByteReader r(file);
    EXPECT_EQ(r.fixedString(4), "MThd");
    EXPECT_EQ(r.u32(), 6u);
    EXPECT_EQ(r.u16(), 0) << "format 0";
    EXPECT_EQ(r.u16(), 1) << "one track";
    EXPECT_EQ(r.u16(), kMidiTicksPerQuarter);
    EXPECT_EQ(r.fixedString(4), "MTrk");
    const uint32_t length = r.u32();
    EXPECT_EQ(length, r.remaining()) << "the track fills the file";
    CParsedTune tune;
    // The start tick of each note now held, by channel and key.
    std::map<std::pair<int, int>, uint32_t> sounding;
    uint32_t now = 0;
    bool ended = false;
    while (!r.atEnd()) {
        EXPECT_FALSE(ended) << "events after the end of the track";
        uint32_t delta = 0;
        // A delta is stored seven bits a byte, the high bit meaning that more follow, in at most
        // four bytes. 0x83 0x60 gives 3 * 128 + 96 = 480.
        for (int i = 0;; ++i) {
            const uint8_t b = r.u8();
            delta = (delta << 7) | (b & 0x7F);
            if (!(b & 0x80))
                break;
            EXPECT_LT(i, 3);
        }
        now += delta;
        const uint8_t status = r.u8();
        EXPECT_TRUE(status & 0x80) << "no running status";
        if (status == 0xFF) {
            const uint8_t type = r.u8();
            const uint8_t size = r.u8();
            const std::span<const uint8_t> data = r.bytes(size);
            // Three bytes, highest first: 07 A1 20 is 500000.
            if (type == 0x51)
                tune.microsPerQuarter = (uint32_t(data[0]) << 16) | (uint32_t(data[1]) << 8) | data[2];
            if (type == 0x2F) {
                ended = true;
                // The delta before this event is already in `now`, so silence after the last note
                // counts towards the length.
                tune.endTick = now;
            }
            continue;
        }
        const int channel = status & 0x0F;
        switch (status & 0xF0) {
        case 0x90:
        case 0x80: {
            const int key = r.u8();
            const int velocity = r.u8();
            EXPECT_LT(key, 128);
            EXPECT_LT(velocity, 128);
            // By MIDI convention a note-on with velocity 0 ends the note, so it takes the other
            // branch.
            if ((status & 0xF0) == 0x90 && velocity > 0) {
                EXPECT_EQ(sounding.count({channel, key}), 0u) << "a note struck again while it sounds";
                sounding[{channel, key}] = now;
            } else {
                const auto it = sounding.find({channel, key});
                EXPECT_NE(it, sounding.end()) << "a note ended that never started";
                if (it != sounding.end()) {
                    // Notes are stored in the order they end, not the order they start.
                    tune.notes.push_back({channel, key, it->second, now});
                    sounding.erase(it);
                }
            }
            break;
        }
        case 0xB0:
            // The two data bytes must still be consumed, or the next delta would be read from the
            // wrong place.
            r.skip(2);
            break;
        case 0xC0:
            EXPECT_LT(r.u8(), 128);
            tune.programmedChannels.insert(channel);
            break;
        default:
            ADD_FAILURE() << "unexpected status " << int(status);
            // Without knowing how many data bytes follow, the next event can't be found, so the
            // tune is returned as read so far.
            return tune;
        }
    }
    EXPECT_TRUE(ended) << "no end of track";
    EXPECT_TRUE(sounding.empty()) << "notes left sounding";
    return tune;
}

TEST(MusicLoops, EveryTuneIsAWellFormedMidiFileOfTheTrioAndVibraphone)
{
    const std::vector<CMusicTune> tunes = loungeTunes();
    ASSERT_GE(tunes.size(), 2u);
    for (const CMusicTune& tune : tunes) {
        SCOPED_TRACE(tune.file);
        const std::vector<uint8_t> file = midiFileOf(composeTune(tune));
        const CParsedTune parsed = parseMidi(file);
        // A minute has 60000000 microseconds, so a tempo of 120 gives 500000 a quarter.
        EXPECT_EQ(parsed.microsPerQuarter, 60000000u / tune.tempo);
        const double seconds = double(parsed.endTick) / kMidiTicksPerQuarter * parsed.microsPerQuarter / 1e6;
        // The playlist's clock reads the same length where DirectMusic reports no end.
        const std::optional<uint32_t> playlistMs = musicLengthMs(file.data(), file.size());
        ASSERT_TRUE(playlistMs.has_value());
        EXPECT_NEAR(*playlistMs / 1000.0, seconds, 0.01);
        // The form is counted in bars and played once per chorus, with two bars more. A form of 12
        // played 3 times makes 38 bars, which at 4 beats a bar and tempo 120 last 76 seconds.
        const double bars = double(tune.form.size() * tune.choruses + 2);
        EXPECT_NEAR(seconds, bars * 4 * 60 / tune.tempo, 0.01);
        EXPECT_GT(seconds, 60) << "long enough not to weary";
        // The drums play notes on a fourth channel, but no program change is expected there.
        EXPECT_EQ(parsed.programmedChannels, (std::set<int>{0, 1, 2}));
        std::map<int, std::pair<int, int>> range; // lowest and highest key per channel
        std::map<int, size_t> count;
        for (const CNote& n : parsed.notes) {
            // The first note of a channel sets both ends of its range; later ones widen it.
            auto [it, added] = range.try_emplace(n.channel, n.key, n.key);
            it->second = {std::min(it->second.first, n.key), std::max(it->second.second, n.key)};
            ++count[n.channel];
            EXPECT_GT(n.off, n.on);
        }
        EXPECT_EQ(count.size(), 4u) << "piano, bass, vibraphone and drums";
        // A channel without notes gets the range 0 to 0 here, which fails the lower bound.
        EXPECT_GE(range[1].first, 28) << "the bass walks in the bass's range";
        EXPECT_LE(range[1].second, 55);
        EXPECT_GE(range[0].first, 50) << "the piano comps in the middle";
        EXPECT_LE(range[0].second, 78);
        EXPECT_GE(range[2].first, 60);
        EXPECT_LE(range[2].second, 90);
        // The bass walks: one note a beat.
        EXPECT_EQ(count[1], tune.form.size() * tune.choruses * 4 + 1);
    }
}

TEST(MusicLoops, ThePlaylistNamesTheGeneratedTunes)
{
    const std::string text = Testing::readMediaFile("Music/playlist.txt");
    CStructuredDataText reader;
    reader.open(text.data(), text.size());
    const std::vector<std::string> names = readNameList(reader);
    std::set<std::string, CNameLess> made;
    for (const CMusicTune& tune : loungeTunes())
        made.insert(tune.file);
    // Comparing sets makes the playlist's order and repeated names irrelevant; only a missing or
    // extra tune fails.
    const std::set<std::string, CNameLess> listed(names.begin(), names.end());
    EXPECT_EQ(listed, made);
}

} // namespace
