// The platform's WAVEFORMATEX for a parsed wave format, with its extra bytes behind it.
#pragma once

#include "platform/dxsound/DirectSound_win.h"

#include <cstring>
#include <vector>

#include "platform/dxsound/WaveFile.h"

namespace Tk3D {

// Header and extra bytes share one block, because users of a WAVEFORMATEX look for the cbSize
// extra bytes right behind it. With 3 extra bytes the block is 18 + 3 = 21 bytes long. The pointer
// from get() is good only while this object lives and is not assigned to.
class CWaveFormatEx {
public:
    explicit CWaveFormatEx(const WaveFormat& format) : m_bytes(sizeof(WAVEFORMATEX) + format.extra.size())
    {
        WAVEFORMATEX w{};
        w.wFormatTag = format.formatTag;
        w.nChannels = format.channels;
        w.nSamplesPerSec = format.samplesPerSec;
        w.nAvgBytesPerSec = format.avgBytesPerSec;
        w.nBlockAlign = format.blockAlign;
        w.wBitsPerSample = format.bitsPerSample;
        w.cbSize = static_cast<WORD>(format.extra.size());
        std::memcpy(m_bytes.data(), &w, sizeof w);
        if (!format.extra.empty())
            std::memcpy(m_bytes.data() + sizeof w, format.extra.data(), format.extra.size());
    }

    WAVEFORMATEX* get() { return reinterpret_cast<WAVEFORMATEX*>(m_bytes.data()); }

private:
    std::vector<unsigned char> m_bytes;
};

} // namespace Tk3D
