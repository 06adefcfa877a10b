// Where the next block goes in a buffer that is filled by appending blocks and starts over at the
// beginning when a block no longer fits behind the last one.
#pragma once

#include <cstdint>
#include <optional>

namespace Tk3D {

// One block's place in the buffer: the byte range to lock, the first element of the block and
// whether the lock discards the buffer's old contents (a block at offset 0).
struct CAppendBlock {
    uint32_t offset = 0;
    uint32_t size = 0;
    int32_t first = 0;
    bool discard = false;
};

class CAppendCursor {
public:
    static constexpr int32_t kNoBlock = -1;     // no block is open
    static constexpr int32_t kFreshBuffer = -2; // nothing was appended since the buffer was made

    explicit CAppendCursor(uint32_t capacity) : m_capacity(capacity) {}

    // A new, empty buffer: position 0, no block.
    void reset();

    // Places a block of `count` elements of `stride` bytes at the next stride-aligned offset, or
    // at 0 when it would end past the buffer. A zero stride and a block larger than the whole
    // buffer have no place: the answer is empty and the cursor is left as it was.
    std::optional<CAppendBlock> place(uint32_t count, uint32_t stride);

    // Closes the open block: returns its first element and marks no block open.
    int32_t close();

    uint32_t capacity() const { return m_capacity; }
    uint32_t position() const { return m_position; }
    int32_t openFirst() const { return m_first; }

private:
    uint32_t m_capacity;
    uint32_t m_position = 0;
    int32_t m_first = kFreshBuffer;
};

} // namespace Tk3D
