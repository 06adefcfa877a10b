// Builds RIFF files (WAVE, and the chunks of others such as AVI) byte by byte for tests:
// well-formed ones and ones with chosen faults.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/bytes/ByteWriter.h"

namespace Tk3D::Testing {

using Bytes = std::vector<uint8_t>;

inline void putTag(CByteWriter& out, const std::string& tag)
{
    out.append(tag.data(), 4);
}

// One chunk: tag, size word (the body's size unless `sizeWord` is given), body, pad byte if odd.
inline Bytes chunk(const std::string& tag, const Bytes& body, int64_t sizeWord = -1)
{
    CByteWriter out;
    putTag(out, tag);
    out.u32(sizeWord < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(sizeWord));
    out.append(body).align(2);
    return out.take();
}

// A LIST chunk of `type` holding the given chunks.
inline Bytes list(const std::string& type, const std::vector<Bytes>& chunks)
{
    CByteWriter body;
    putTag(body, type);
    for (const Bytes& c : chunks)
        body.append(c);
    return chunk("LIST", body.take());
}

inline Bytes pcmFormat(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t tag = 1)
{
    const uint16_t align = static_cast<uint16_t>((channels * bits + 7) / 8);
    CByteWriter out;
    out.u16(tag).u16(channels).u32(rate).u32(rate * align).u16(align).u16(bits);
    return out.take();
}

// "RIFF" <size> <form> followed by the given chunks; the size word is exact unless given.
inline Bytes riff(const std::vector<Bytes>& chunks, int64_t sizeWord = -1, const std::string& form = "WAVE")
{
    size_t bodySize = 4;
    for (const Bytes& c : chunks)
        bodySize += c.size();
    CByteWriter out;
    putTag(out, "RIFF");
    out.u32(sizeWord < 0 ? static_cast<uint32_t>(bodySize) : static_cast<uint32_t>(sizeWord));
    putTag(out, form);
    for (const Bytes& c : chunks)
        out.append(c);
    return out.take();
}

// A plain PCM wave with the given samples.
inline Bytes pcmWave(uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& samples)
{
    return riff({chunk("fmt ", pcmFormat(channels, rate, bits)), chunk("data", samples)});
}

// `count` bytes of a recognisable ramp.
inline Bytes ramp(size_t count, uint8_t start = 1)
{
    Bytes out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>(start + i);
    return out;
}

} // namespace Tk3D::Testing
