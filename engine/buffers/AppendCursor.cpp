/*
 * Hands out blocks of a buffer one after another, each starting at a multiple of its own stride,
 * and goes back to the start when the next block does not fit.
 */
#include "engine/buffers/AppendCursor.h"

namespace Tk3D {

void CAppendCursor::reset()
{
    m_position = 0;
    m_first = kFreshBuffer;
}

std::optional<CAppendBlock> CAppendCursor::place(uint32_t count, uint32_t stride)
{
    if (stride == 0)
        return std::nullopt;
    // Multiplied in 64 bits, since the product of two 32-bit numbers could wrap and pass the
    // capacity test.
    const uint64_t size = uint64_t(count) * stride;
    if (size > m_capacity)
        return std::nullopt;

    // Rounds up to a whole element, because strides may change between blocks: position 100 with
    // stride 32 gives element 4, at byte 128.
    uint64_t first = m_position / stride;
    if (m_position % stride != 0)
        ++first;
    uint64_t start = first * stride;
    // The block is known to fit an empty buffer, so starting again at zero is enough. The caller
    // sees this as start == 0 in the last field.
    if (start + size > m_capacity) {
        start = 0;
        first = 0;
    }
    m_position = uint32_t(start + size);
    m_first = int32_t(first);
    return CAppendBlock{uint32_t(start), uint32_t(size), int32_t(first), start == 0};
}

int32_t CAppendCursor::close()
{
    // The first element is given out once; a second close without a new block returns kNoBlock.
    const int32_t first = m_first;
    m_first = kNoBlock;
    return first;
}

} // namespace Tk3D
