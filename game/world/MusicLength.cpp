/*
 * Measures a wave or MIDI file by walking its chunks, without decoding sound. musicLengthMs picks
 * the walk by the file's first bytes and turns a reader's error into no length, so the helpers
 * need not check each read. The MIDI walk first gathers the tempo changes and the last tick from
 * the tracks, then sums the time, because a tempo in one track applies to the others as well.
 */
#include "game/world/MusicLength.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "engine/bytes/ByteReader.h"

namespace Tk3D {

namespace {

bool tagIs(std::span<const uint8_t> tag, const char* text)
{
    return std::memcmp(tag.data(), text, 4) == 0;
}

std::optional<uint32_t> waveLengthMs(CByteReader in)
{
    in.skip(12); // "RIFF", size, "WAVE"
    uint32_t bytesPerSecond = 0;
    while (in.remaining() >= 8) {
        const std::span<const uint8_t> tag = in.bytes(4);
        const uint32_t size = in.u32();
        if (tagIs(tag, "fmt ")) {
            // A reader of its own keeps the format fields inside this chunk, while the outer one
            // already stands after it.
            CByteReader format(in.bytes(size));
            format.skip(8); // format tag, channels, samples a second
            bytesPerSecond = format.u32();
        } else if (tagIs(tag, "data")) {
            // A rate of 0 also means that no format chunk came before the data; it would divide by
            // zero.
            if (bytesPerSecond == 0 || size > in.remaining())
                return std::nullopt;
            // 441000 bytes at 176400 a second give 2500 ms; the product needs 64 bits.
            return uint32_t(uint64_t(size) * 1000 / bytesPerSecond);
        } else {
            in.skip(size);
        }
        // Chunks are padded to an even size; a missing pad byte at the end is accepted.
        in.skip(std::min<size_t>(size % 2, in.remaining()));
    }
    return std::nullopt;
}

// Seven bits a byte, highest first, going on while the top bit is set, for four bytes at most:
// 0x81 0x48 gives 128 + 72 = 200.
uint32_t variableLength(CBigEndianByteReader& in)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const uint8_t b = in.u8();
        value = value << 7 | (b & 0x7F);
        if (!(b & 0x80))
            return value;
    }
    return value;
}

std::optional<uint32_t> midiLengthMs(CBigEndianByteReader in)
{
    in.skip(4);
    const uint32_t headerSize = in.u32();
    CBigEndianByteReader header(in.bytes(headerSize));
    header.skip(2); // format
    const uint16_t tracks = header.u16();
    const uint16_t division = header.u16();
    if (division == 0 || (division & 0x8000))
        return std::nullopt;

    // A tempo at a tick already present replaces the earlier one, so a change at tick 0 overrides
    // the default.
    std::map<uint64_t, uint32_t> tempos{{0, 500000}}; // tick -> microseconds a quarter note
    uint64_t lastTick = 0;
    for (uint16_t t = 0; t < tracks && in.remaining() >= 8; ++t) {
        const std::span<const uint8_t> tag = in.bytes(4);
        const uint32_t size = in.u32();
        CBigEndianByteReader track(in.bytes(size));
        if (!tagIs(tag, "MTrk"))
            continue;
        uint64_t tick = 0;
        uint8_t status = 0;
        while (!track.atEnd()) {
            tick += variableLength(track);
            const uint8_t first = track.u8();
            if (first == 0xFF) {
                const uint8_t type = track.u8();
                const uint32_t length = variableLength(track);
                const std::span<const uint8_t> data = track.bytes(length);
                if (type == 0x51 && length == 3)
                    tempos[tick] = uint32_t(data[0]) << 16 | uint32_t(data[1]) << 8 | data[2];
            } else if (first == 0xF0 || first == 0xF7) {
                track.skip(variableLength(track));
            } else {
                // Without the top bit, the byte just read is already a data byte and the previous
                // status applies.
                if (first & 0x80) {
                    if (first >= 0xF0)
                        return std::nullopt; // no other system message belongs in a file
                    status = first;
                    track.u8(); // the first data byte
                } else if (status == 0) {
                    return std::nullopt; // running status without a status to run on
                }
                // 0xC0 to 0xDF, program change and channel pressure, carry one data byte.
                if (status < 0xC0 || status >= 0xE0)
                    track.u8(); // the second data byte
            }
            lastTick = std::max(lastTick, tick);
        }
    }
    // Sum each tempo's stretch up to the last tick.
    double microseconds = 0;
    // 960 ticks at division 480 and tempo 500000 give 1000000 microseconds, so 1000 ms.
    for (auto it = tempos.begin(); it != tempos.end() && it->first < lastTick; ++it) {
        const auto next = std::next(it);
        const uint64_t end = next == tempos.end() ? lastTick : std::min(next->first, lastTick);
        microseconds += double(end - it->first) * it->second / division;
    }
    // Capped before the cast, since converting a double beyond the target's range is undefined.
    return uint32_t(std::min(microseconds / 1000.0, double(UINT32_MAX)));
}

} // namespace

std::optional<uint32_t> musicLengthMs(const uint8_t* data, std::size_t size)
{
    // 12 bytes cover the tag compared at offset 8.
    if (!data || size < 12)
        return std::nullopt;
    try {
        if (std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0)
            return waveLengthMs(CByteReader(data, size));
        if (std::memcmp(data, "MThd", 4) == 0)
            return midiLengthMs(CBigEndianByteReader(data, size));
    } catch (const CByteReadError&) {
        // chunks that promise more than the file holds
    }
    return std::nullopt;
}

} // namespace Tk3D
