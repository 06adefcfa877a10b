// Reader of RIFF/WAVE sound data held in memory: the format chunk and the sample bytes of the data
// chunk. Every size in the file is checked against the bytes that are really there before use.
// Portable: no Windows header; the DirectSound side turns WaveFormat into a WAVEFORMATEX.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Tk3D {

// The fields of a wave's "fmt " chunk.
struct WaveFormat {
    static constexpr uint16_t kPcm = 1;

    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    std::vector<uint8_t> extra; // bytes that follow the size word of a non-PCM format
};

enum class WaveError {
    None,
    NotRiff,          // no "RIFF" header
    RiffBeyondFile,   // the RIFF size claims more bytes than the file holds
    NotWave,          // the RIFF form is not "WAVE"
    ChunkBeyondRiff,  // a chunk's size runs past the end of the RIFF body
    NoFormat,         // no "fmt " chunk
    FormatTooShort,   // "fmt " chunk smaller than a PCM format
    BadFormat,        // no channels, no sample rate or no block alignment
    ExtraBeyondChunk, // the format's extra size runs past its chunk
    NoData,           // no "data" chunk
    DataTooLarge,     // more sample bytes than a sound buffer can hold
};

const char* waveErrorText(WaveError error);

class CWaveFile {
public:
    // The largest sound buffer DirectSound creates.
    static constexpr uint32_t kMaxDataBytes = 0x0FFFFFFF;

    // Parses the wave in [data, data + size). The bytes are not copied: they must stay in place
    // while the sample data is read. On failure the reader is left closed.
    WaveError OpenFromMemory(const uint8_t* data, size_t size);

    bool isOpen() const { return m_samples != nullptr; }
    const WaveFormat& GetFormat() const { return m_format; }
    // Number of sample bytes in the data chunk.
    uint32_t GetSize() const { return m_dataSize; }

    // Copies up to `size` sample bytes from the read position into `dest` and advances;
    // returns the number copied (0 at the end or when closed).
    size_t Read(uint8_t* dest, size_t size);
    // Moves the read position back to the first sample byte.
    void ResetFile() { m_readPos = 0; }

private:
    void close();

    WaveFormat m_format;
    const uint8_t* m_samples = nullptr;
    uint32_t m_dataSize = 0;
    uint32_t m_readPos = 0;
};

} // namespace Tk3D
