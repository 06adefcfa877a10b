// A read position over the bytes of one scene file. Every read is checked against the end of the
// file first; a read that does not fit raises CMalformedSceneFile. Offsets are counted from the
// first byte of the file, which is also what string and data-block padding aligns to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/scenefile/SceneFormat.h"

namespace Tk3D::SceneFile {

class CByteCursor {
public:
    CByteCursor(const uint8_t* data, uint32_t size) : m_data(data), m_size(size) {}

    uint32_t position() const { return m_position; }
    uint32_t remaining() const { return m_size - m_position; }
    const uint8_t* data() const { return m_data; }
    uint32_t size() const { return m_size; }

    void seek(uint32_t position)
    {
        if (position > m_size)
            fail("position past the end of the file");
        m_position = position;
    }

    uint32_t u32() { return load32(); }
    int32_t i32() { return int32_t(load32()); }
    float f32()
    {
        const uint32_t bits = load32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    uint8_t u8()
    {
        need(1);
        return m_data[m_position++];
    }
    // Passes `count` bytes and returns the offset where they start.
    uint32_t skip(uint32_t count)
    {
        need(count);
        const uint32_t start = m_position;
        m_position += count;
        return start;
    }
    // Passes `count` elements of `elementSize` bytes; the product is checked before it is formed.
    uint32_t skipArray(uint32_t count, uint32_t elementSize)
    {
        if (elementSize != 0 && count > remaining() / elementSize)
            fail("array of " + std::to_string(count) + " elements runs past the end of the file");
        return skip(count * elementSize);
    }
    // Moves to the next multiple of 4 (counted from the start of the file); the padding must exist.
    void align()
    {
        const uint32_t padding = (4 - (m_position & 3)) & 3;
        skip(padding);
    }
    // A NUL-terminated string followed by its padding; the view points into the file.
    std::string_view string()
    {
        const void* nul = std::memchr(m_data + m_position, 0, remaining());
        if (!nul)
            fail("string without end");
        const auto length = uint32_t(static_cast<const uint8_t*>(nul) - (m_data + m_position));
        std::string_view text(reinterpret_cast<const char*>(m_data + m_position), length);
        m_position += length + 1;
        align();
        return text;
    }
    // Checks that `count` elements of at least `minimumSize` bytes each can still follow, before
    // anything is allocated for them.
    void checkCount(uint32_t count, uint32_t minimumSize, const char* what) const
    {
        if (count > remaining() / minimumSize)
            fail(std::string(what) + " count " + std::to_string(count) + " exceeds the remaining bytes");
    }

    [[noreturn]] void fail(const std::string& what) const { throw CMalformedSceneFile(what, m_position); }

private:
    void need(uint32_t count) const
    {
        if (count > remaining())
            fail("file ends inside a field");
    }
    uint32_t load32()
    {
        need(4);
        const uint8_t* p = m_data + m_position;
        m_position += 4;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }

    const uint8_t* m_data;
    uint32_t m_size;
    uint32_t m_position = 0;
};

} // namespace Tk3D::SceneFile
