// CMemoryStream: a byte stream over one memory block, read by the PDF-syntax parser and written by
// the object writers.
//
//   CMemoryStream in;
//   in.attach(bytes.data(), uint32_t(bytes.size()), false); // not owned: the caller keeps them
//   const double x = in.readNumber();
//
// Contracts:
// - The position never passes the end of the block: reads at the end give -1, skips stop there.
// - readByte and peekByte give the byte as a signed 8-bit value widened to int (0xFF is -1, as the
//   end is); the parser tells the end apart with atEnd().
// - append adds bytes at the end of the block and moves the position there; the block becomes the
//   stream's own (copied once when it was not).
// - An owned block is freed (std::free) with the stream; attach takes such a block from malloc.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/text/Format.h"

namespace Tk3D {

// Token classes: 1 white space, 2 delimiters, 0 regular. Number classes: 1 end of line, 2 number
// characters, 0 other. Bytes 128..255 are class 0 in both.
uint8_t pdfTokenClass(uint8_t byte);
uint8_t pdfNumberClass(uint8_t byte);

class CMemoryStream {
public:
    CMemoryStream() = default;
    ~CMemoryStream();
    CMemoryStream(const CMemoryStream&) = delete;
    CMemoryStream& operator=(const CMemoryStream&) = delete;

    // Points the stream at a block (the one before is freed when owned); position 0.
    void attach(const void* data, uint32_t size, bool owns);

    virtual int readByte();
    virtual void rewind() { m_position = 0; }
    virtual int peekByte();

    // Copies up to n bytes (what is left) and returns the count.
    uint32_t read(void* buffer, uint32_t n);
    // White space, and comments from "%" to the end of their line.
    void skipWhitespace();
    // To behind the next LF, CR or CR LF (or the end).
    void skipLine();
    // A number of the syntax: an optional sign, digits, at most one point; no exponent.
    double readNumber();

    void append(const void* data, size_t size);

    const uint8_t* data() const { return m_data; }
    uint32_t size() const { return m_size; }
    uint32_t position() const { return m_position; }
    // Clamped to the end.
    void setPosition(uint32_t position) { m_position = position < m_size ? position : m_size; }
    bool atEnd() const { return m_position >= m_size; }
    // Moves n bytes on (stopping at the end), or one byte back (staying at 0).
    void advance(uint32_t n) { setPosition(n > m_size - m_position ? m_size : m_position + n); }
    void stepBack()
    {
        if (m_position)
            --m_position;
    }
    // The byte at the position, unsigned, and past it; call only when not at the end.
    uint8_t next() { return m_data[m_position++]; }

private:
    uint8_t* m_data = nullptr;
    uint32_t m_size = 0;
    uint32_t m_position = 0;
    bool m_owns = true;
    uint32_t m_capacity = 0;
};

// printf-style text appended to the stream; nothing for a null stream.
void writeFormatted(CMemoryStream* out, const char* format, ...) TK3D_PRINTF(2, 3);

} // namespace Tk3D
