// Writes values into a growing byte buffer, in one byte order: the counterpart of CByteReader for
// every format the engine and its tools write (and for the tests that build malformed input).
//
//   CByteWriter out;
//   const size_t sizeAt = out.position();
//   out.u32(0).cstring("name").align(4);
//   out.patchU32(sizeAt, uint32_t(out.position()));
//   std::vector<uint8_t> bytes = out.take();
//
// Positions count from the first byte written. Patching outside what was written throws
// std::out_of_range; a C string with a zero byte inside throws std::invalid_argument (a reader
// would stop there).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/bytes/ByteOrder.h"

namespace Tk3D {

template <ByteOrder Order>
class CBasicByteWriter {
public:
    CBasicByteWriter() = default;
    // Appends to `bytes`; positions still count from the first byte of `bytes`.
    explicit CBasicByteWriter(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    size_t position() const { return m_bytes.size(); }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    // Hands the bytes over; the writer is empty afterwards.
    std::vector<uint8_t> take() { return std::exchange(m_bytes, {}); }
    void reserve(size_t size) { m_bytes.reserve(size); }

    template <StoredValue T>
    CBasicByteWriter& write(T value)
    {
        const size_t at = m_bytes.size();
        m_bytes.resize(at + sizeof(T));
        storeBytes<Order, T>(m_bytes.data() + at, value);
        return *this;
    }
    CBasicByteWriter& u8(uint8_t v) { return write(v); }
    CBasicByteWriter& u16(uint16_t v) { return write(v); }
    CBasicByteWriter& u32(uint32_t v) { return write(v); }
    CBasicByteWriter& u64(uint64_t v) { return write(v); }
    CBasicByteWriter& i8(int8_t v) { return write(v); }
    CBasicByteWriter& i16(int16_t v) { return write(v); }
    CBasicByteWriter& i32(int32_t v) { return write(v); }
    CBasicByteWriter& i64(int64_t v) { return write(v); }
    CBasicByteWriter& f32(float v) { return write(v); }
    CBasicByteWriter& f64(double v) { return write(v); }

    CBasicByteWriter& append(std::span<const uint8_t> bytes)
    {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    CBasicByteWriter& append(const void* data, size_t size)
    {
        return append(std::span<const uint8_t>(static_cast<const uint8_t*>(data), size));
    }
    // `count` bytes of `fill`.
    CBasicByteWriter& pad(size_t count, uint8_t fill = 0)
    {
        m_bytes.insert(m_bytes.end(), count, fill);
        return *this;
    }
    // Pads with `fill` up to the next multiple of `multiple` (0 and 1 mean none).
    CBasicByteWriter& align(size_t multiple, uint8_t fill = 0)
    {
        if (multiple > 1)
            pad((multiple - m_bytes.size() % multiple) % multiple, fill);
        return *this;
    }
    // The text and its ending zero byte.
    CBasicByteWriter& cstring(std::string_view text)
    {
        if (text.find('\0') != std::string_view::npos)
            throw std::invalid_argument("C string with a zero byte inside");
        append(text.data(), text.size());
        return u8(0);
    }

    // Overwrites the value at `at` (already written).
    template <StoredValue T>
    void patch(size_t at, T value)
    {
        if (at > m_bytes.size() || sizeof(T) > m_bytes.size() - at)
            throw std::out_of_range("patch of " + std::to_string(sizeof(T)) + " bytes at " + std::to_string(at) +
                                    " outside the " + std::to_string(m_bytes.size()) + " bytes written");
        storeBytes<Order, T>(m_bytes.data() + at, value);
    }
    void patchU16(size_t at, uint16_t v) { patch(at, v); }
    void patchU32(size_t at, uint32_t v) { patch(at, v); }
    void patchU64(size_t at, uint64_t v) { patch(at, v); }

private:
    std::vector<uint8_t> m_bytes;
};

using CByteWriter = CBasicByteWriter<ByteOrder::Little>;
using CBigEndianByteWriter = CBasicByteWriter<ByteOrder::Big>;

} // namespace Tk3D
