/*
 * Parses a RIFF/WAVE image in memory and hands out its sample bytes. OpenFromMemory first walks
 * all chunks and only notes where the format and the data lie, then decodes the format, so the two
 * may come in either order. The members are filled at the end, and a failure closes the reader
 * again. Read copies straight from the caller's memory, which therefore has to outlive the
 * reading.
 */
#include "platform/dxsound/WaveFile.h"

#include <algorithm>
#include <cstring>

#include "engine/bytes/ByteReader.h"

namespace Tk3D {

namespace {

// A four-byte tag and a four-byte body size.
constexpr size_t kChunkHeaderBytes = 8;
constexpr uint32_t kPcmFormatBytes = 16; // the format fields without the extra size word
constexpr uint32_t kExtraSizeEnd = 18;   // where the extra bytes of a non-PCM format begin

// Compares four bytes without the literal's terminator. The caller makes sure that four bytes can
// be read at `p`.
bool hasTag(const uint8_t* p, const char (&tag)[5])
{
    return std::memcmp(p, tag, 4) == 0;
}

// A view into the caller's bytes that owns nothing.
struct Chunk {
    const uint8_t* body = nullptr;
    uint32_t size = 0;
};

// Writes into `format` before it has checked everything, so the caller must discard the result on
// an error.
WaveError parseFormat(const Chunk& chunk, WaveFormat& format)
{
    if (chunk.size < kPcmFormatBytes)
        return WaveError::FormatTooShort;
    CByteReader in(chunk.body, chunk.size);
    format.formatTag = in.u16();
    format.channels = in.u16();
    format.samplesPerSec = in.u32();
    format.avgBytesPerSec = in.u32();
    format.blockAlign = in.u16();
    format.bitsPerSample = in.u16();
    format.extra.clear();
    if (format.channels == 0 || format.samplesPerSec == 0 || format.blockAlign == 0)
        return WaveError::BadFormat;
    // A PCM format has no extra bytes, whatever a writer put behind it.
    if (format.formatTag != WaveFormat::kPcm && chunk.size >= kExtraSizeEnd) {
        // The size word lies at bytes 16 and 17, so remaining() now counts from byte 18. In a
        // 20-byte chunk an extra size of 40 is refused, as only 2 bytes are left. A non-PCM chunk
        // of 16 or 17 bytes has no size word and gets no extra bytes.
        const uint16_t extraSize = in.u16();
        if (extraSize > in.remaining())
            return WaveError::ExtraBeyondChunk;
        const auto extra = in.bytes(extraSize);
        format.extra.assign(extra.begin(), extra.end());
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
    // Reached only by a value outside the enumeration.
    return "unknown error";
}

WaveError CWaveFile::OpenFromMemory(const uint8_t* data, size_t size)
{
    close();
    // The null and length tests must stand before hasTag, which reads the first bytes. Twelve
    // bytes hold the tag, the size and the form.
    if (!data || size < 12 || !hasTag(data, "RIFF"))
        return WaveError::NotRiff;
    CByteReader file(data, size);
    file.skip(4);
    const uint32_t riffSize = file.u32();
    // Eight bytes are consumed by now, so a 52-byte file may claim at most 44. Claiming less is
    // fine: the bytes behind the body are ignored.
    if (riffSize > file.remaining())
        return WaveError::RiffBeyondFile;
    CByteReader riff = file.sub(riffSize);
    if (riffSize < 4 || !hasTag(riff.bytes(4).data(), "WAVE"))
        return WaveError::NotWave;

    // Walk the chunks of the RIFF body; the first "fmt " and the first "data" count.
    Chunk format, samples;
    bool haveFormat = false, haveSamples = false;
    // A tail of fewer than eight bytes cannot hold a chunk header and ends the walk without an
    // error.
    while (riff.remaining() >= kChunkHeaderBytes) {
        const uint8_t* tag = riff.bytes(4).data();
        const uint32_t chunkSize = riff.u32();
        const uint8_t* body = riff.data() + riff.position();
        // Also caps the skip below: a last chunk of 5 bytes without its pad byte skips 5, not 6.
        const size_t left = riff.remaining();
        const bool isData = hasTag(tag, "data");
        // Tested before the bounds, so an oversized data chunk gets this error even when it also
        // runs past the body.
        if (isData && !haveSamples && chunkSize > kMaxDataBytes)
            return WaveError::DataTooLarge;
        if (chunkSize > left)
            return WaveError::ChunkBeyondRiff;
        if (isData && !haveSamples) {
            samples = {body, chunkSize};
            haveSamples = true;
        } else if (hasTag(tag, "fmt ") && !haveFormat) {
            format = {body, chunkSize};
            haveFormat = true;
        }
        // Chunks start on even offsets: an odd-sized body is followed by one pad byte.
        riff.skip(std::min<size_t>(left, static_cast<size_t>(chunkSize) + (chunkSize & 1u)));
    }

    if (!haveFormat)
        return WaveError::NoFormat;
    // The format may already be partly written when this fails, hence the close.
    if (const WaveError error = parseFormat(format, m_format); error != WaveError::None) {
        close();
        return error;
    }
    if (!haveSamples) {
        close();
        return WaveError::NoData;
    }
    // An empty data chunk still has a non-null body, so the reader counts as open with nothing to
    // read.
    m_samples = samples.body;
    m_dataSize = samples.size;
    m_readPos = 0;
    return WaveError::None;
}

size_t CWaveFile::Read(uint8_t* dest, size_t size)
{
    if (!m_samples || !dest)
        return 0;
    // The read position never exceeds the data size, so the subtraction cannot wrap and `count`
    // fits 32 bits.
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
