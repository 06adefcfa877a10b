// The playing time of a music file, read from its own bytes: the playlist's clock for moving on
// where the music device reports neither a segment's end nor its length.
//
// - A RIFF wave: its data chunk over the format's byte rate.
// - A standard MIDI file: the time of its last event in any track, through the tempo changes of
//   all tracks (500000 microseconds a quarter note until the first).
// - Anything else, a MIDI file timed in SMPTE frames, or a file whose chunks promise more than it
//   holds: no length.
//
// Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace Tk3D {

std::optional<uint32_t> musicLengthMs(const uint8_t* data, std::size_t size);

} // namespace Tk3D
