// The game's background music: calm small-band jazz for a pool hall, composed by rule and written
// as standard MIDI files (the form DirectMusic makes segments of from memory).
//
// Each tune is a chord progression played for a number of choruses by a trio and a vibraphone:
// electric piano comping on rootless voicings, a walking bass, brushes-soft ride cymbal and
// hi-hat in swung eighths, and a vibraphone answering phrase every other two bars. Everything is
// drawn from a seeded sequence of the tune's own, so the files are the same on every run.
//
//   for (const CMusicTune& tune : loungeTunes())
//       write("Music/" + tune.file, midiFileOf(tune));
//
// Portable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Tk3D::PoolData {

enum class ChordKind { Major7, Minor7, Dominant7, HalfDiminished, Major6 };

struct CChord {
    int root = 0; // pitch class, 0 = C
    ChordKind kind = ChordKind::Major7;
};

// One bar: one chord for the whole bar, or two of two beats each.
using CBar = std::vector<CChord>;

struct CMusicTune {
    std::string file;    // the file's name in folder "Music"
    uint32_t tempo = 96; // quarter notes a minute
    uint32_t choruses = 2;
    uint32_t seed = 1;
    std::vector<CBar> form;
};

// One MIDI event of a tune: absolute time in ticks and its bytes (status first, or the meta
// event 0xFF, its type and data).
struct CMidiEvent {
    uint32_t tick = 0;
    std::vector<uint8_t> bytes;
};

constexpr uint16_t kMidiTicksPerQuarter = 480;

std::vector<CMusicTune> loungeTunes();

// The events of the tune in time order (at one tick, note-offs first), ending with the end of
// the track one bar after the last chord, so the last notes ring out.
std::vector<CMidiEvent> composeTune(const CMusicTune& tune);

// A standard MIDI file, format 0 (one track of every channel), kMidiTicksPerQuarter.
std::vector<uint8_t> midiFileOf(const std::vector<CMidiEvent>& events);

} // namespace Tk3D::PoolData
