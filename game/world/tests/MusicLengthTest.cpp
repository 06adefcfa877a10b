// The playing time of music files from their own bytes: waves by their data and byte rate, MIDI
// files through their tempo changes, and no length for anything the reader cannot time.
#include "game/world/MusicLength.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/bytes/ByteWriter.h"
#include "tests/support/CaseName.h"

namespace Tk3D {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes wave(uint32_t bytesPerSecond, uint32_t dataBytes, bool extraChunk = false)
{
    CByteWriter fmt;
    fmt.u16(1).u16(1).u32(bytesPerSecond / 2).u32(bytesPerSecond).u16(2).u16(16);
    CByteWriter body;
    body.append("WAVE", 4).append("fmt ", 4).u32(uint32_t(fmt.bytes().size())).append(fmt.bytes());
    if (extraChunk)
        body.append("LIST", 4).u32(3).append("abc", 3).u8(0); // odd size, padded
    body.append("data", 4).u32(dataBytes).append(Bytes(dataBytes, 0));
    CByteWriter file;
    file.append("RIFF", 4).u32(uint32_t(body.bytes().size())).append(body.bytes());
    return file.take();
}

// One track of `events` (delta time, then the event's bytes), 96 ticks a quarter note unless told.
Bytes midi(const Bytes& events, uint16_t division = 96, uint16_t tracks = 1)
{
    CBigEndianByteWriter file;
    file.append("MThd", 4).u32(6).u16(1).u16(tracks).u16(division);
    file.append("MTrk", 4).u32(uint32_t(events.size())).append(events);
    return file.take();
}

const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct LengthCase {
    const char* name;
    Bytes bytes;
    std::optional<uint32_t> ms;
};

void PrintTo(const LengthCase& c, std::ostream* os)
{
    *os << c.name;
}

class MusicLength : public testing::TestWithParam<LengthCase> {};

TEST_P(MusicLength, IsReadFromTheFilesOwnBytes)
{
    const LengthCase& c = GetParam();
    EXPECT_EQ(musicLengthMs(c.bytes.data(), c.bytes.size()), c.ms);
}

INSTANTIATE_TEST_SUITE_P(
    Files, MusicLength,
    testing::Values(
        LengthCase{"Wave", wave(44100, 22050), 500}, LengthCase{"WaveAfterAnOddChunk", wave(1000, 250, true), 250},
        LengthCase{"WaveDataPastTheEnd",
                   [] {
                       Bytes b = wave(1000, 100);
                       b.resize(b.size() - 1);
                       return b;
                   }(),
                   std::nullopt},
        // 192 ticks at the default tempo: a second; note on, note off by running status.
        LengthCase{"MidiDefaultTempo", midi(join({{0x00, 0x90, 60, 100}, {0x81, 0x40, 60, 0}, kEnd})), 1000},
        // Half a second at 500000, then 96 ticks at 250000: 0.75 s.
        LengthCase{
            "MidiTempoChange",
            midi(join({{0x00, 0x90, 60, 100}, {0x60, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90}, {0x60, 0x80, 60, 0}, kEnd})),
            750},
        // A program change (one data byte) and a system exclusive block are passed correctly.
        LengthCase{"MidiShortEventsAndSysex",
                   midi(join({{0x00, 0xC0, 5}, {0x00, 0xF0, 0x02, 0x01, 0xF7}, {0x83, 0x00, 0x90, 60, 0}, kEnd})),
                   2000},
        LengthCase{"MidiSmpteTiming", midi(kEnd, 0xE728), std::nullopt},
        LengthCase{"MidiTrackPastTheEnd",
                   [] {
                       Bytes b = midi(join({{0x00, 0x90, 60, 100}, {0x60, 0x80, 60, 0}, kEnd}));
                       b.resize(b.size() - 2);
                       return b;
                   }(),
                   std::nullopt},
        LengthCase{"Text", Bytes{'n', 'o', 't', ' ', 'm', 'u', 's', 'i', 'c', ' ', 'a', 't', ' ', 'a', 'l', 'l'},
                   std::nullopt},
        LengthCase{"Empty", Bytes{}, std::nullopt}),
    Tk3D::Testing::CaseName());

} // namespace
} // namespace Tk3D
