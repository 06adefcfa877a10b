#include "engine/psd/LayerChannels.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/bytes/ByteReader.h"

namespace Tk3D {

namespace {

// The pixels along a side of the layer: none for a negative side, at most 32 bits.
uint32_t pixelCount(int64_t side)
{
    return uint32_t(std::clamp<int64_t>(side, 0, UINT32_MAX));
}

// Where decoded values of one channel go, and how they are stored.
class CChannelWriter {
public:
    CChannelWriter(const CPSDLayerDescription& layer, const CPixelTarget& target, int16_t id)
        : m_target(target), m_byte(unsigned(2 - id)), m_transparency(id == -1), m_multiply(layer.multiply),
          m_opacity(layer.opacity), m_width(std::min<uint32_t>(pixelCount(layer.width()), target.width)),
          m_height(std::min<uint32_t>(pixelCount(layer.height()), target.height))
    {
    }

    // Values for pixels x, x + 1, ... of row y: those outside the target are dropped at once.
    void storeBytes(uint32_t x, uint32_t y, std::span<const uint8_t> values) const
    {
        for (size_t i = 0; i < inside(x, y, values.size()); ++i)
            store(x + uint32_t(i), y, values[i]);
    }
    void storeRepeated(uint32_t x, uint32_t y, uint32_t count, uint8_t v) const
    {
        for (size_t i = 0; i < inside(x, y, count); ++i)
            store(x + uint32_t(i), y, v);
    }

    void store(uint32_t x, uint32_t y, uint8_t v) const
    {
        if (x >= m_width || y >= m_height)
            return;
        uint8_t* p = m_target.pixel(x, y);
        if (m_transparency)
            p[m_byte] = uint8_t(m_opacity * v / 255);
        else if (m_multiply)
            p[m_byte] = uint8_t(255 - (255 - v) * p[CPixelTarget::kAlpha] / 255);
        else
            p[m_byte] = v;
    }

private:
    // How many of `count` pixels from (x, y) along the row lie inside the target.
    size_t inside(uint32_t x, uint32_t y, size_t count) const
    {
        return y < m_height && x < m_width ? std::min<size_t>(count, m_width - x) : 0;
    }

    const CPixelTarget& m_target;
    unsigned m_byte;
    bool m_transparency;
    bool m_multiply;
    uint32_t m_opacity;
    uint32_t m_width;
    uint32_t m_height;
};

void decodeRaw(CBigEndianByteReader& in, uint32_t width, uint32_t height, const CChannelWriter& out)
{
    in.checkCount(uint64_t(width) * height, 1, "channel byte");
    if (width == 0)
        return; // rows without bytes, however many: nothing to walk
    for (uint32_t y = 0; y < height; ++y) {
        const std::span<const uint8_t> row = in.bytes(width);
        for (uint32_t x = 0; x < width; ++x)
            out.store(x, y, row[x]);
    }
}

// The long stretches of control bytes -128 (no-ops) of a run-length channel. The row table may
// start many rows on the same bytes; a row that meets such a stretch passes it at once, so the
// rows' work is bounded by the pixels they produce, not by the bytes they share.
class CNoOpStretches {
public:
    CNoOpStretches(std::span<const uint8_t> channel, size_t from)
    {
        for (size_t i = from; i < channel.size();) {
            const size_t begin = i;
            while (i < channel.size() && channel[i] == 0x80)
                ++i;
            if (i - begin >= kLong)
                m_stretches.emplace_back(begin, i);
            i += i == begin;
        }
    }

    // Where a row that reads its next control byte at `position` reads the first one that is not
    // a no-op, when a long stretch holds `position`; `position` otherwise.
    size_t pass(size_t position) const
    {
        auto after = std::upper_bound(m_stretches.begin(), m_stretches.end(), position,
                                      [](size_t p, const std::pair<size_t, size_t>& s) { return p < s.first; });
        if (after == m_stretches.begin())
            return position;
        const std::pair<size_t, size_t>& stretch = *(after - 1);
        return position < stretch.second ? stretch.second : position;
    }

private:
    static constexpr size_t kLong = 16;
    std::vector<std::pair<size_t, size_t>> m_stretches; // [begin, end) in channel order
};

void decodeRunLength(CBigEndianByteReader& in, uint32_t width, uint32_t height, const CChannelWriter& out)
{
    const std::span<const uint8_t> table = in.arrayBytes(height, 2);
    const CNoOpStretches noOps(in.span(), in.position());
    uint64_t rowStart = in.position();
    for (uint32_t y = 0; y < height; ++y) {
        CBigEndianByteReader row = in.at(size_t(rowStart)); // a row past the channel fails here
        uint32_t x = 0;
        while (x < width) {
            row.seek(noOps.pass(row.position()));
            const int8_t n = row.i8();
            if (n >= 0) {
                const uint32_t count = std::min<uint32_t>(uint32_t(n) + 1, width - x);
                out.storeBytes(x, y, row.bytes(count));
                x += count;
            } else if (n != -128) {
                const uint32_t count = std::min<uint32_t>(uint32_t(1 - n), width - x);
                out.storeRepeated(x, y, count, row.u8());
                x += count;
            }
        }
        rowStart += uint32_t(table[2 * y]) << 8 | table[2 * y + 1];
    }
}

} // namespace

uint64_t CPSDLayerDescription::channelDataSize() const
{
    uint64_t total = 0;
    for (uint32_t i = 0; i < std::min<uint32_t>(channelCount, uint32_t(channels.size())); ++i)
        total += channels[i].length;
    return total;
}

void decodeLayerChannels(std::span<const uint8_t> data, const CPSDLayerDescription& layer, const CPixelTarget& target,
                         const std::string& fileName)
{
    const uint32_t width = pixelCount(layer.width()), height = pixelCount(layer.height());
    static const uint8_t kOpaqueBlack[4] = {0, 0, 0, 255};
    for (uint32_t y = 0; y < std::min(height, target.height); ++y)
        for (uint32_t x = 0; x < std::min(width, target.width); ++x)
            std::copy_n(kOpaqueBlack, 4, target.pixel(x, y));

    uint64_t offset = 0;
    const uint32_t count = std::min<uint32_t>(layer.channelCount, uint32_t(layer.channels.size()));
    for (uint32_t i = 0; i < count; ++i) {
        const CPSDChannel& channel = layer.channels[i];
        const uint64_t start = offset;
        offset += channel.length;
        if (channel.id < -1 || channel.id > 2)
            continue;
        uint16_t compression = 0;
        try {
            if (start + channel.length > data.size())
                throw CByteReadError("channel data past the end", size_t(std::min<uint64_t>(start, data.size())));
            CBigEndianByteReader in(data.subspan(size_t(start), channel.length));
            compression = in.u16();
            const CChannelWriter out(layer, target, channel.id);
            if (compression == 0)
                decodeRaw(in, width, height, out);
            else if (compression == 1)
                decodeRunLength(in, width, height, out);
        } catch (const CByteReadError& e) {
            throw CPSDFormatError("File " + fileName + ", layer " + layer.name + ": channel " + std::to_string(i) +
                                  " (id " + std::to_string(channel.id) + ") is truncated: " + e.what());
        }
        if (compression > 1)
            throw CPSDFormatError("File " + fileName + ": invalid layer compression " + std::to_string(compression) +
                                  " (not 0/1)");
    }
}

} // namespace Tk3D
