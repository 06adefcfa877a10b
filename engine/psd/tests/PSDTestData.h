// Builders of PSD pieces for tests: channel data and path records, written as the file holds them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "engine/bytes/ByteWriter.h"

namespace Tk3D::Testing {

// A raw channel: the compression code 0, then the values row by row.
inline std::vector<uint8_t> rawChannel(const std::vector<uint8_t>& values)
{
    CBigEndianByteWriter out;
    out.u16(0).append(values);
    return out.take();
}

// A run-length channel: the compression code 1, the row-length table, then the rows. A row's
// table length defaults to its size; `extra` adds bytes that the table counts after each row.
inline std::vector<uint8_t> runLengthChannel(const std::vector<std::vector<uint8_t>>& rows, uint16_t extra = 0)
{
    CBigEndianByteWriter out;
    out.u16(1);
    for (const auto& row : rows)
        out.u16(uint16_t(row.size() + extra));
    for (const auto& row : rows)
        out.append(row).pad(extra, 0x7F);
    return out.take();
}

inline std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Path records of 26 bytes.
inline void appendLengthRecord(CBigEndianByteWriter& out, bool open, uint16_t knots)
{
    out.u16(open ? 3 : 0).u16(knots).pad(22);
}

// A knot at document pixel (x, y) of a width x height document (anchor: vertical, horizontal).
inline void appendKnotRecord(CBigEndianByteWriter& out, float x, float y, float width, float height,
                             uint16_t selector = 1)
{
    out.u16(selector).pad(8, 0x55);
    out.i32(int32_t(y / height * 16777216.0f)).i32(int32_t(x / width * 16777216.0f));
    out.pad(8, 0x66);
}

inline void appendOtherRecord(CBigEndianByteWriter& out, uint16_t selector)
{
    out.u16(selector).pad(24, 0x77);
}

} // namespace Tk3D::Testing
