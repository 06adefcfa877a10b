#include "platform/dxsound/WaveFile.h"

#include <algorithm>
#include <cstring>

namespace Tk3D {

namespace {

constexpr size_t kChunkHeaderBytes = 8;
constexpr uint32_t kPcmFormatBytes = 16; // the format fields without the extra size word
constexpr uint32_t kExtraSizeEnd = 18;   // where the extra bytes of a non-PCM format begin

uint16_t readU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t readU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

bool hasTag(const uint8_t* p, const char (&tag)[5])
{
    return std::memcmp(p, tag, 4) == 0;
}

struct Chunk {
    const uint8_t* body = nullptr;
    uint32_t size = 0;
};

WaveError parseFormat(const Chunk& chunk, WaveFormat& format)
{
    if (chunk.size < kPcmFormatBytes)
        return WaveError::FormatTooShort;
    const uint8_t* p = chunk.body;
    format.formatTag = readU16(p);
    format.channels = readU16(p + 2);
    format.samplesPerSec = readU32(p + 4);
    format.avgBytesPerSec = readU32(p + 8);
    format.blockAlign = readU16(p + 12);
    format.bitsPerSample = readU16(p + 14);
    format.extra.clear();
    if (format.channels == 0 || format.samplesPerSec == 0 || format.blockAlign == 0)
        return WaveError::BadFormat;
    // A PCM format has no extra bytes, whatever a writer put behind it.
    if (format.formatTag != WaveFormat::kPcm && chunk.size >= kExtraSizeEnd) {
        const uint16_t extraSize = readU16(p + kPcmFormatBytes);
        if (extraSize > chunk.size - kExtraSizeEnd)
            return WaveError::ExtraBeyondChunk;
        format.extra.assign(p + kExtraSizeEnd, p + kExtraSizeEnd + extraSize);
    }
    return WaveError::None;
}

} // namespace

const char* waveErrorText(WaveError error)
{
    switch (error) {
    case WaveError::None:
        return "no error";
    case WaveError::NotRiff:
        return "not a RIFF file";
    case WaveError::RiffBeyondFile:
        return "RIFF size exceeds the file";
    case WaveError::NotWave:
        return "RIFF form is not WAVE";
    case WaveError::ChunkBeyondRiff:
        return "chunk exceeds the RIFF body";
    case WaveError::NoFormat:
        return "no format chunk";
    case WaveError::FormatTooShort:
        return "format chunk too short";
    case WaveError::BadFormat:
        return "format without channels, rate or block alignment";
    case WaveError::ExtraBeyondChunk:
        return "format extra bytes exceed their chunk";
    case WaveError::NoData:
        return "no data chunk";
    case WaveError::DataTooLarge:
        return "data chunk too large";
    }
    return "unknown error";
}

WaveError CWaveFile::OpenFromMemory(const uint8_t* data, size_t size)
{
    close();
    if (!data || size < 12 || !hasTag(data, "RIFF"))
        return WaveError::NotRiff;
    const uint32_t riffSize = readU32(data + 4);
    if (riffSize > size - kChunkHeaderBytes)
        return WaveError::RiffBeyondFile;
    if (riffSize < 4 || !hasTag(data + 8, "WAVE"))
        return WaveError::NotWave;

    // Walk the chunks of the RIFF body; the first "fmt " and the first "data" count.
    const uint8_t* const end = data + kChunkHeaderBytes + riffSize;
    const uint8_t* p = data + 12;
    Chunk format, samples;
    bool haveFormat = false, haveSamples = false;
    while (static_cast<size_t>(end - p) >= kChunkHeaderBytes) {
        const uint32_t chunkSize = readU32(p + 4);
        const uint8_t* body = p + kChunkHeaderBytes;
        const size_t left = static_cast<size_t>(end - body);
        const bool isData = hasTag(p, "data");
        if (isData && !haveSamples && chunkSize > kMaxDataBytes)
            return WaveError::DataTooLarge;
        if (chunkSize > left)
            return WaveError::ChunkBeyondRiff;
        if (isData && !haveSamples) {
            samples = {body, chunkSize};
            haveSamples = true;
        } else if (hasTag(p, "fmt ") && !haveFormat) {
            format = {body, chunkSize};
            haveFormat = true;
        }
        // Chunks start on even offsets: an odd-sized body is followed by one pad byte.
        const size_t step = std::min<size_t>(left, static_cast<size_t>(chunkSize) + (chunkSize & 1u));
        p = body + step;
    }

    if (!haveFormat)
        return WaveError::NoFormat;
    if (const WaveError error = parseFormat(format, m_format); error != WaveError::None) {
        close();
        return error;
    }
    if (!haveSamples) {
        close();
        return WaveError::NoData;
    }
    m_samples = samples.body;
    m_dataSize = samples.size;
    m_readPos = 0;
    return WaveError::None;
}

size_t CWaveFile::Read(uint8_t* dest, size_t size)
{
    if (!m_samples || !dest)
        return 0;
    const size_t count = std::min<size_t>(size, m_dataSize - m_readPos);
    std::memcpy(dest, m_samples + m_readPos, count);
    m_readPos += static_cast<uint32_t>(count);
    return count;
}

void CWaveFile::close()
{
    m_format = WaveFormat();
    m_samples = nullptr;
    m_dataSize = 0;
    m_readPos = 0;
}

} // namespace Tk3D
