/*
 * Backs a read/write stream with a vector that grows as bytes are put. When the put area is full,
 * overflow() enlarges the vector and place() lays both stream areas over it again at their old
 * positions. The furthest put position is remembered apart from the current one, because a seek
 * can move the latter back. Freezing ends the growth, so the address a reader got stays good.
 */
#include "engine/resource/MemoryStreamBlock_win.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <stdexcept>

namespace Tk3D {

namespace {

constexpr std::size_t kFirstRoom = 256;
// Mapped memory counts its bytes in 32 bits.
constexpr std::size_t kMostRoom = UINT32_MAX;

} // namespace

JMemoryStreamBlock::JMemoryStreamBlock() : m_stream(&m_buffer) {}

uint32_t JMemoryStreamBlock::getSize() const
{
    // end() brings the remembered end up to date even in this const call, which is why the buffer
    // is mutable.
    return uint32_t(m_buffer.end());
}

JPtr<JMappedMemory> JMemoryStreamBlock::createChild(uint32_t, uint32_t)
{
    assert(!"a memory stream block has no children");
    return nullptr;
}

std::string JMemoryStreamBlock::getName() const
{
    assert(!"a memory stream block has no name");
    return {};
}

const uint8_t* JMemoryStreamBlock::getData() const
{
    return reinterpret_cast<const uint8_t*>(m_buffer.freeze());
}

uint8_t* JMemoryStreamBlock::getData()
{
    return reinterpret_cast<uint8_t*>(m_buffer.freeze());
}

JPtr<JMappedMemory> JMemoryStreamBlock::complete()
{
    if (m_stream.fail())
        throw std::runtime_error("Tk3D::JMemoryStreamBlock: a write into the block failed after " +
                                 std::to_string(getSize()) + " bytes; the block is incomplete");
    // Refers to this same block, not a copy, and does not freeze it; the first getData() does
    // that.
    return JPtr<JMappedMemory>(this);
}

// ---- the buffer ---------------------------------------------------------------------------------------

char* JMemoryStreamBlock::CBuffer::freeze()
{
    // A buffer frozen before its first byte has no room at all, so each later write to it fails.
    frozen = true;
    return bytes.empty() ? nullptr : bytes.data();
}

std::size_t JMemoryStreamBlock::CBuffer::end()
{
    // Plain writes move pptr() without calling the buffer, so the end is caught up on demand.
    // After 10 bytes and a seek back to 2, `high` still answers 10.
    if (pbase())
        high = std::max(high, std::size_t(pptr() - pbase()));
    return high;
}

void JMemoryStreamBlock::CBuffer::place(std::size_t put, std::size_t got)
{
    char* base = bytes.data();
    setp(base, base + bytes.size());
    for (std::size_t left = put; left > 0;) { // pbump takes an int
        const std::size_t step = std::min<std::size_t>(left, INT_MAX);
        pbump(int(step));
        left -= step;
    }
    // end() reads the put area, so that area must already lie over the current bytes.
    setg(base, base + got, base + end());
}

JMemoryStreamBlock::CBuffer::int_type JMemoryStreamBlock::CBuffer::overflow(int_type ch)
{
    if (traits_type::eq_int_type(ch, traits_type::eof()))
        return traits_type::not_eof(ch);
    if (pptr() == epptr()) {
        if (frozen || bytes.size() == kMostRoom)
            return traits_type::eof();
        // Positions are kept as offsets, and end() is called, before the resize, which may move
        // the bytes and leave the old pointers dangling.
        const std::size_t put = pbase() ? std::size_t(pptr() - pbase()) : 0;
        const std::size_t got = eback() ? std::size_t(gptr() - eback()) : 0;
        end();
        // Room grows 0, 256, 512, 1024 and so on, up to the cap.
        bytes.resize(std::min(std::max(kFirstRoom, bytes.size() * 2), kMostRoom));
        place(put, got);
    }
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
    return ch;
}

JMemoryStreamBlock::CBuffer::int_type JMemoryStreamBlock::CBuffer::underflow()
{
    if (!eback())
        return traits_type::eof();
    // Bytes put since the get area was last set become readable here.
    setg(eback(), gptr(), eback() + end());
    return gptr() < egptr() ? traits_type::to_int_type(*gptr()) : traits_type::eof();
}

JMemoryStreamBlock::CBuffer::pos_type JMemoryStreamBlock::CBuffer::seekoff(off_type off, std::ios_base::seekdir dir,
                                                                           std::ios_base::openmode which)
{
    const bool in = which & std::ios_base::in, out = which & std::ios_base::out;
    const off_type last = off_type(end());
    const off_type put = pbase() ? pptr() - pbase() : 0;
    const off_type got = eback() ? gptr() - eback() : 0;
    off_type from = 0;
    if (dir == std::ios_base::cur) {
        // The two positions can differ, so a move relative to both has no single start.
        if (in && out)
            return pos_type(off_type(-1));
        from = in ? got : put;
    } else if (dir == std::ios_base::end) {
        from = last;
    }
    const off_type target = from + off;
    if ((!in && !out) || target < 0 || target > last)
        return pos_type(off_type(-1));
    // With no bytes the only target that passes is 0, and there is no area to move in.
    if (!bytes.empty())
        place(std::size_t(out ? target : put), std::size_t(in ? target : got));
    return pos_type(target);
}

JMemoryStreamBlock::CBuffer::pos_type JMemoryStreamBlock::CBuffer::seekpos(pos_type pos, std::ios_base::openmode which)
{
    return seekoff(off_type(pos), std::ios_base::beg, which);
}

} // namespace Tk3D
