// The game's sounds, synthesised: each is a sum of damped resonances of the bodies that meet (the
// resin balls, the rubber cushion and wooden rail, the leather pocket, the slate bed, the cue's
// shaft) started by a short burst of filtered noise, the contact itself. Harder hits are louder,
// shorter and brighter, as Hertzian contact makes them.
//
//   for (const CGeneratedSound& s : gameSounds())
//       write("Sound/" + s.file, waveFileOf(s.samples));
//
// Samples are 16-bit mono at kSoundRate (the game's output rate; mono, so the sounds can be placed
// in 3D); every sound peaks at its `peak` (at most kSoundPeak of full scale: the sustained tones of
// the foul and the new turn lower, so they do not drown the table) and ends in silence. The result depends
// only on this code: the same bytes on every run and platform. Portable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Tk3D::PoolData {

constexpr uint32_t kSoundRate = 48000;
// The highest peak of a sound, as a fraction of full scale: loud, and clear of clipping.
constexpr float kSoundPeak = 0.7f;

struct CGeneratedSound {
    std::string file;     // the wave's name in folder "sound"
    std::string event;    // the sound event that lists it
    float intendedMs = 0; // the length it was made with
    float peak = 0;       // its highest sample, as a fraction of full scale
    std::vector<int16_t> samples;
};

// Every sound of the game's sound events, in the order "Sound/Events.txt" lists them.
std::vector<CGeneratedSound> gameSounds();

// A RIFF/WAVE file (PCM, 16-bit mono, kSoundRate) of the samples.
std::vector<uint8_t> waveFileOf(const std::vector<int16_t>& samples);

} // namespace Tk3D::PoolData
