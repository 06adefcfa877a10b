/*
 * Reads PDF syntax from a memory block and builds such blocks by appending. Reading and writing
 * share one position: the skipping and number code takes a byte, looks up its class in a table and
 * steps back when the byte belongs to what follows. A block lent by the caller is only read; the
 * first append of any bytes moves its content into memory the stream owns, which then grows by
 * doubling.
 */
#include "engine/pdf/MemoryStream.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>

namespace Tk3D {

namespace {

// Lookup tables with one entry per byte value; what the constructor does not set stays 0, the
// class of regular or other bytes.
struct CClassTables {
    std::array<uint8_t, 256> token{};
    std::array<uint8_t, 256> number{};
    CClassTables()
    {
        for (uint8_t c : {0, 9, 10, 12, 13, 32})
            token[c] = 1;
        for (uint8_t c : std::string_view("%()/<>[]{}"))
            token[c] = 2;
        number['\n'] = number['\r'] = 1;
        for (uint8_t c : std::string_view("+-.0123456789"))
            number[c] = 2;
    }
};

const CClassTables& tables()
{
    static const CClassTables t;
    return t;
}

} // namespace

uint8_t pdfTokenClass(uint8_t byte)
{
    return tables().token[byte];
}

uint8_t pdfNumberClass(uint8_t byte)
{
    return tables().number[byte];
}

CMemoryStream::~CMemoryStream()
{
    if (m_owns)
        std::free(m_data);
    m_data = nullptr;
    m_size = m_position = 0;
}

void CMemoryStream::attach(const void* data, uint32_t size, bool owns)
{
    if (m_owns)
        std::free(m_data);
    // The const is cast away only to store the pointer; append copies a block that is not owned
    // before it writes.
    m_data = static_cast<uint8_t*>(const_cast<void*>(data));
    m_size = data ? size : 0;
    m_capacity = m_size;
    m_position = 0;
    m_owns = owns;
}

int CMemoryStream::readByte()
{
    if (atEnd())
        return -1;
    return int(int8_t(m_data[m_position++]));
}

int CMemoryStream::peekByte()
{
    if (atEnd())
        return -1;
    return int(int8_t(m_data[m_position]));
}

uint32_t CMemoryStream::read(void* buffer, uint32_t n)
{
    const uint32_t count = std::min(n, m_size - m_position);
    if (count)
        std::memcpy(buffer, m_data + m_position, count);
    m_position += count;
    return count;
}

void CMemoryStream::skipWhitespace()
{
    while (!atEnd()) {
        const uint8_t c = next();
        if (pdfTokenClass(c) == 1)
            continue;
        // The percent sign is a delimiter in the table, so it gets past the white space test and
        // has to be caught before the step back.
        if (c == '%') {
            skipLine();
            continue;
        }
        stepBack();
        return;
    }
}

void CMemoryStream::skipLine()
{
    while (!atEnd()) {
        const uint8_t c = next();
        if (c == '\n')
            return;
        if (c == '\r') {
            if (!atEnd() && m_data[m_position] == '\n')
                ++m_position;
            return;
        }
    }
}

// Reads "-12.5/" as sign -1, then 1, 12 and 12 + 5 * 0.1, giving -12.5 with the position on the
// slash. Without any number the result is 0 and only white space is passed.
double CMemoryStream::readNumber()
{
    skipWhitespace();
    double value = 0, sign = 1.0, scale = 0.1;
    bool point = false, first = true;
    while (!atEnd()) {
        const uint8_t c = next();
        if (pdfNumberClass(c) < 2) {
            stepBack();
            break;
        }
        if (c == '+' || c == '-') {
            // A sign counts only as the first character, so "1-2" gives 1 and leaves "-2" for the
            // next call.
            if (!first) {
                stepBack();
                break;
            }
            if (c == '-')
                sign = -1.0;
        } else if (c == '.') {
            if (point) {
                stepBack();
                break;
            }
            point = true;
        } else if (!point) {
            value = value * 10 + (c - '0');
        } else {
            value += (c - '0') * scale;
            scale *= 0.1;
        }
        first = false;
    }
    return sign * value;
}

void CMemoryStream::append(const void* data, size_t size)
{
    if (size == 0)
        return;
    // Tested by subtraction, because the sum could wrap round in 32 bits.
    if (size > UINT32_MAX - m_size)
        throw std::length_error("memory stream larger than 4 GB");
    const uint32_t needed = m_size + uint32_t(size);
    if (!m_owns || needed > m_capacity) {
        // Worked out in 64 bits so that doubling cannot wrap. An empty stream given 10 bytes gets
        // 64; when those are full, the next block has 192.
        const uint64_t grown = std::max<uint64_t>(needed, uint64_t(m_capacity) * 2 + 64);
        const uint32_t capacity = uint32_t(std::min<uint64_t>(grown, UINT32_MAX));
        auto* block = static_cast<uint8_t*>(std::malloc(capacity));
        if (!block)
            throw std::bad_alloc();
        if (m_size)
            std::memcpy(block, m_data, m_size);
        if (m_owns)
            std::free(m_data);
        m_data = block;
        m_capacity = capacity;
        m_owns = true;
    }
    std::memcpy(m_data + m_size, data, size);
    m_size = needed;
    m_position = m_size;
}

void writeFormatted(CMemoryStream* out, const char* format, ...)
{
    if (!out)
        return;
    va_list args;
    va_start(args, format);
    const std::string text = formatStringV(format, args);
    va_end(args);
    out->append(text.data(), text.size());
}

} // namespace Tk3D
