// A checked reader over bytes in memory: every format of the engine and its tools reads through it.
//
//   CByteReader in(bytes);               // little-endian; CBigEndianByteReader for big-endian data
//   const uint32_t count = in.u32();
//   in.checkCount(count, 8, "vertex");   // before anything is allocated for them
//   for (uint32_t i = 0; i < count; ++i) { const float x = in.f32(); ... }
//   const std::string_view name = in.cstring();
//
// Contracts:
// - Every read is checked against the bytes left before it is made; a read that does not fit
//   fails and leaves the position where it was. Nothing is read past size().
// - Positions count from the start of the reader; align() aligns to them. A sub-reader counts
//   from its own start, but failures report the position within the outermost bytes.
// - A failure throws CByteReadError, whose message ends with that position. A format that has an
//   exception type and messages of its own installs a fail handler (onFail): it receives what went
//   wrong with the figures involved and throws instead. A handler that returns is overruled: the
//   reader throws CByteReadError.
// - The reader never owns its bytes; they must outlive it and every view it hands out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/bytes/ByteOrder.h"

namespace Tk3D {

// What went wrong.
enum class ByteFault : uint8_t {
    Truncated,        // fewer bytes left than the read needs (count: bytes needed)
    PastEnd,          // seek or at() past the end (count: the position asked for)
    ArrayTooLong,     // count * elementSize bytes are not left (count, elementSize)
    CountTooLarge,    // checkCount: count elements of elementSize bytes cannot follow (count, elementSize, what)
    StringWithoutEnd, // no zero byte before the end
    Format,           // the format's own complaint (fail, failAt)
};

struct CByteFailure {
    ByteFault fault;
    size_t position;    // where the failing read starts, from the start of the outermost bytes
    uint64_t count = 0; // see ByteFault
    uint64_t elementSize = 0;
    size_t remaining = 0;       // bytes left at the reader's position
    size_t size = 0;            // the reader's size
    const char* what = nullptr; // CountTooLarge: what is counted (may be null)
    std::string message;        // the reader's own wording, without the position
};

// Must throw; see the contracts above.
using ByteFailHandler = void (*)(void* context, const CByteFailure& failure);

class CByteReadError : public std::runtime_error {
public:
    // what(): "<message> at byte <position>".
    CByteReadError(const std::string& message, size_t position);
    size_t position() const { return m_position; }
    const std::string& message() const { return m_message; }

private:
    std::string m_message;
    size_t m_position;
};

namespace BytesImpl {

// Builds the failure (with the reader's wording) and hands it to `handler`, then throws
// CByteReadError. Out of line: failures are rare.
[[noreturn]] void raise(ByteFailHandler handler, void* context, CByteFailure failure);

} // namespace BytesImpl

template <ByteOrder Order>
class CBasicByteReader {
public:
    CBasicByteReader() = default;
    CBasicByteReader(const void* data, size_t size) : m_data(static_cast<const uint8_t*>(data)), m_size(size) {}
    explicit CBasicByteReader(std::span<const uint8_t> bytes) : CBasicByteReader(bytes.data(), bytes.size()) {}

    // Failures go to `handler` (called with `context`) instead of becoming CByteReadError.
    CBasicByteReader& onFail(ByteFailHandler handler, void* context = nullptr)
    {
        m_onFail = handler;
        m_context = context;
        return *this;
    }

    size_t position() const { return m_position; }
    size_t remaining() const { return m_size - m_position; }
    size_t size() const { return m_size; }
    bool atEnd() const { return m_position == m_size; }
    const uint8_t* data() const { return m_data; }
    std::span<const uint8_t> span() const { return {m_data, m_size}; }

    // Values.
    template <StoredValue T>
    T read()
    {
        need(sizeof(T));
        const T value = loadBytes<Order, T>(m_data + m_position);
        m_position += sizeof(T);
        return value;
    }
    uint8_t u8() { return read<uint8_t>(); }
    uint16_t u16() { return read<uint16_t>(); }
    uint32_t u32() { return read<uint32_t>(); }
    uint64_t u64() { return read<uint64_t>(); }
    int8_t i8() { return read<int8_t>(); }
    int16_t i16() { return read<int16_t>(); }
    int32_t i32() { return read<int32_t>(); }
    int64_t i64() { return read<int64_t>(); }
    float f32() { return read<float>(); }
    double f64() { return read<double>(); }

    // Moving.
    void seek(size_t position)
    {
        if (position > m_size)
            fault(ByteFault::PastEnd, position);
        m_position = position;
    }
    // Passes `count` bytes; returns the position where they start.
    size_t skip(size_t count)
    {
        need(count);
        const size_t start = m_position;
        m_position += count;
        return start;
    }
    // Passes `count` elements of `elementSize` bytes (the product is checked before it is formed);
    // returns the position where they start.
    size_t skipArray(uint64_t count, size_t elementSize)
    {
        if (elementSize != 0 && count > remaining() / elementSize)
            fault(ByteFault::ArrayTooLong, count, elementSize);
        return skip(size_t(count) * elementSize);
    }
    // Passes the padding up to the next multiple of `multiple` (from the reader's start; 0 and 1
    // mean none). The padding must be there.
    void align(size_t multiple)
    {
        if (multiple > 1)
            skip((multiple - m_position % multiple) % multiple);
    }

    // Runs of bytes: views into the reader's bytes.
    std::span<const uint8_t> bytes(size_t count) { return {m_data + skip(count), count}; }
    std::span<const uint8_t> arrayBytes(uint64_t count, size_t elementSize)
    {
        const size_t start = skipArray(count, elementSize);
        return {m_data + start, m_position - start};
    }
    // A string ended by a zero byte; the position moves past the zero.
    std::string_view cstring()
    {
        const uint8_t* start = m_data + m_position;
        const void* zero = remaining() ? std::memchr(start, 0, remaining()) : nullptr;
        if (!zero)
            fault(ByteFault::StringWithoutEnd);
        const auto length = size_t(static_cast<const uint8_t*>(zero) - start);
        m_position += length + 1;
        return {reinterpret_cast<const char*>(start), length};
    }
    // A field of `count` bytes holding a string up to its first zero byte (or all of it).
    std::string_view fixedString(size_t count)
    {
        const auto field = bytes(count);
        const void* zero = count ? std::memchr(field.data(), 0, count) : nullptr;
        const size_t length = zero ? size_t(static_cast<const uint8_t*>(zero) - field.data()) : count;
        return {reinterpret_cast<const char*>(field.data()), length};
    }

    // Checks, before anything is allocated for them, that `count` elements of at least
    // `minElementSize` bytes each (0 counts as 1) can still follow.
    void checkCount(uint64_t count, size_t minElementSize, const char* what = nullptr) const
    {
        const size_t size = minElementSize ? minElementSize : 1;
        if (count > remaining() / size)
            fault(ByteFault::CountTooLarge, count, size, what);
    }

    // A reader over the next `count` bytes, with this reader's fail handler; this reader passes them.
    CBasicByteReader sub(size_t count)
    {
        const size_t start = skip(count);
        CBasicByteReader child(*this);
        child.m_data = m_data + start;
        child.m_size = count;
        child.m_position = 0;
        child.m_base = m_base + start;
        return child;
    }
    // A reader over the same bytes at `position` (checked); this reader stays where it is.
    CBasicByteReader at(size_t position) const
    {
        CBasicByteReader other(*this);
        other.seek(position);
        return other;
    }

    // The format's own complaint, at the current position or at `position` of this reader.
    [[noreturn]] void fail(const std::string& message) const { failAt(m_position, message); }
    [[noreturn]] void failAt(size_t position, const std::string& message) const
    {
        const size_t left = position <= m_size ? m_size - position : 0;
        BytesImpl::raise(m_onFail, m_context,
                         {ByteFault::Format, m_base + position, 0, 0, left, m_size, nullptr, message});
    }

private:
    void need(size_t count) const
    {
        if (count > remaining())
            fault(ByteFault::Truncated, count);
    }
    [[noreturn]] void fault(ByteFault kind, uint64_t count = 0, uint64_t elementSize = 0,
                            const char* what = nullptr) const
    {
        BytesImpl::raise(m_onFail, m_context,
                         {kind, m_base + m_position, count, elementSize, remaining(), m_size, what, {}});
    }

    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_position = 0;
    size_t m_base = 0; // where this reader's bytes start in the outermost bytes
    ByteFailHandler m_onFail = nullptr;
    void* m_context = nullptr;
};

using CByteReader = CBasicByteReader<ByteOrder::Little>;
using CBigEndianByteReader = CBasicByteReader<ByteOrder::Big>;

} // namespace Tk3D
