// Mapped memory whose bytes are written into it as a stream: code that builds binary data in
// memory (collision data, for one) writes through stream() and then hands the block on to any
// reader of mapped memory. The block has no name, no children and no file behind it.
//
// The first getData() freezes the buffer: its address and contents stay fixed for the life of the
// block. A later write that still fits the buffer's room lands there; one that would need a larger
// buffer fails, setting the stream's failure state, and nothing is thrown. So write everything
// first, then hand the block on with complete(), which refuses a block whose writing failed.
#pragma once

#include <cstdint>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "engine/resource/MappedMemory_win.h"

namespace Tk3D {

class JMemoryStreamBlock : public JMappedMemory {
public:
    // An empty block.
    JMemoryStreamBlock();
    JMemoryStreamBlock(const JMemoryStreamBlock&) = delete;
    JMemoryStreamBlock& operator=(const JMemoryStreamBlock&) = delete;

    // The read/write stream over the block's bytes (binary: write() stores the bytes as they are).
    std::iostream& stream() { return m_stream; }

    // The bytes written so far (up to the furthest put position; seeking back to patch does not
    // shorten the block).
    uint32_t getSize() const override;
    // Not supported, a programming error: asserts, and answers a null reference.
    JPtr<JMappedMemory> createChild(uint32_t offset, uint32_t size) override;
    // Not supported, a programming error: asserts, and answers an empty name.
    std::string getName() const override;
    // Freezes the buffer and returns its first byte (null while nothing was ever written).
    const uint8_t* getData() const override;
    uint8_t* getData() override;

    bool isFrozen() const { return m_buffer.frozen; }
    // This block for its readers. A write that failed leaves the block incomplete: std::runtime_error.
    JPtr<JMappedMemory> complete();

private:
    // A growing buffer; frozen, it no longer grows (nor moves). The get area reaches to what was put.
    struct CBuffer : std::streambuf {
        int_type overflow(int_type ch) override;
        int_type underflow() override;
        pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
        pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

        char* freeze();
        // The end of the written bytes: the furthest put position so far.
        std::size_t end();
        // Put and get areas over `bytes`, the put position at `put` and the get position at `got`.
        void place(std::size_t put, std::size_t got);

        std::vector<char> bytes;
        std::size_t high = 0;
        bool frozen = false;
    };

    mutable CBuffer m_buffer;
    std::iostream m_stream;
};

} // namespace Tk3D
