// Builds RIFF/WAVE files byte by byte for tests: well-formed ones and ones with chosen faults.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Tk3D::Testing {

using Bytes = std::vector<uint8_t>;

inline void putU16(Bytes& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void putU32(Bytes& out, uint32_t v)
{
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}

inline void putTag(Bytes& out, const std::string& tag)
{
    for (size_t i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(tag.at(i)));
}

// One chunk: tag, size word (the body's size unless `sizeWord` is given), body, pad byte if odd.
inline Bytes chunk(const std::string& tag, const Bytes& body, int64_t sizeWord = -1)
{
    Bytes out;
    putTag(out, tag);
    putU32(out, sizeWord < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(sizeWord));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() & 1)
        out.push_back(0);
    return out;
}

inline Bytes pcmFormat(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t tag = 1)
{
    const uint16_t align = static_cast<uint16_t>((channels * bits + 7) / 8);
    Bytes out;
    putU16(out, tag);
    putU16(out, channels);
    putU32(out, rate);
    putU32(out, rate * align);
    putU16(out, align);
    putU16(out, bits);
    return out;
}

// "RIFF" <size> "WAVE" followed by the given chunks; the size word is exact unless given.
inline Bytes riff(const std::vector<Bytes>& chunks, int64_t sizeWord = -1, const std::string& form = "WAVE")
{
    Bytes body;
    putTag(body, form);
    for (const Bytes& c : chunks)
        body.insert(body.end(), c.begin(), c.end());
    Bytes out;
    putTag(out, "RIFF");
    putU32(out, sizeWord < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(sizeWord));
    out.insert(out.end(), body.begin(), body.end());
    return out;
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
