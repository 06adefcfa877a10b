/*
 * Both decoders pull input on demand and keep one decoded stretch in a buffer: nextByte serves
 * bytes from it and refills it once m_readIndex reaches its end. For LZW the stretch is the
 * expansion of one code, found by following prefix links through m_table. For predictors it is one
 * row, rebuilt from the bytes to its left and from the row before. Once nextByte has returned -1,
 * m_ended or a false m_valid keeps that answer.
 */
#include "engine/pdf/PDFFilterStreams.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace Tk3D {

std::vector<uint8_t> CPDFFilterStream::readAll()
{
    std::vector<uint8_t> bytes;
    for (int c = nextByte(); c >= 0; c = nextByte())
        bytes.push_back(uint8_t(c));
    return bytes;
}

// LZW.

namespace {

constexpr uint32_t kLZWClear = 256;
constexpr uint32_t kLZWEnd = 257;
constexpr uint32_t kLZWFirstFree = 258;

} // namespace

CLZWStream::CLZWStream(const uint8_t* data, uint32_t size, int32_t earlyChange) : m_earlyChange(earlyChange)
{
    attach(data, size, false);
    for (uint32_t i = 0; i < 256; ++i)
        m_table[i] = {1, 0, uint8_t(i)};
    reset();
}

// Pending bits stay in m_bits, because the code after a clear follows without byte alignment. Old
// entries stay in m_table: decodeCode expands only codes below m_nextCode, so they are out of
// reach until redefined.
void CLZWStream::reset()
{
    m_nextCode = kLZWFirstFree;
    m_codeWidth = 9;
    m_sequenceLength = m_readIndex = 0;
    m_firstCode = true;
}

uint32_t CLZWStream::readCode()
{
    while (m_bitCount < m_codeWidth) {
        if (atEnd())
            return kLZWEnd; // a last partial code is no code
        m_bits = (m_bits << 8 | next()) & 0xFFFFFF;
        m_bitCount += 8;
    }
    m_bitCount -= m_codeWidth;
    // The bytes 0x80 0x0B leave 16 bits pending; at width 9 the shift is 7 and the code 256, and
    // the low 7 bits wait for the next call.
    return m_bits >> m_bitCount & ((1u << m_codeWidth) - 1);
}

void CLZWStream::expand(uint32_t code)
{
    const uint32_t length = m_table[code].length;
    // Prefix links lead from the last byte back to the first, so the buffer is filled from its
    // end.
    for (uint32_t i = length; i-- > 0;) {
        m_sequence[i] = m_table[code].last;
        code = m_table[code].prefix;
    }
    m_sequenceLength = length;
}

bool CLZWStream::decodeCode(uint32_t code)
{
    if (code < m_nextCode) {
        const uint32_t previousLength = m_sequenceLength;
        expand(code);
        // The new entry ends in the first byte of the current sequence, known only after expand,
        // which is also why the previous length is saved before it.
        if (!m_firstCode)
            m_table[m_nextCode] = {uint16_t(previousLength + 1), uint16_t(m_previousCode), m_sequence[0]};
    } else if (code == m_nextCode && !m_firstCode) {
        // The code being defined: the previous sequence and its own first byte.
        m_sequence[m_sequenceLength] = m_sequence[0];
        m_table[m_nextCode] = {uint16_t(m_sequenceLength + 1), uint16_t(m_previousCode), m_sequence[0]};
        ++m_sequenceLength;
    } else {
        return false;
    }
    if (!m_firstCode) {
        ++m_nextCode;
        // With m_earlyChange 1 the width becomes 10 when m_nextCode reaches 511, with 0 at 512.
        // The 64-bit sum cannot overflow, whatever the parameter.
        const int64_t reach = int64_t(m_nextCode) + m_earlyChange;
        m_codeWidth = reach >= 2048 ? 12 : reach >= 1024 ? 11 : reach >= 512 ? 10 : 9;
    }
    m_previousCode = code;
    m_firstCode = false;
    m_readIndex = 0;
    return true;
}

int CLZWStream::nextByte()
{
    while (m_readIndex >= m_sequenceLength) {
        if (m_ended)
            return -1;
        uint32_t code = readCode();
        while (code == kLZWClear) {
            reset();
            code = readCode();
        }
        if (code == kLZWEnd) {
            m_ended = true;
            return -1;
        }
        // A full table starts afresh even without a clear code. The code in hand was read at the
        // old width and must now be below 258, as m_firstCode is set again.
        if (m_nextCode >= kTableSize)
            reset();
        if (!decodeCode(code)) {
            m_ended = true;
            return -1;
        }
    }
    return m_sequence[m_readIndex++];
}

// Predictors.

namespace {

int32_t paeth(int32_t left, int32_t above, int32_t upperLeft)
{
    const int32_t p = left + above - upperLeft;
    const int32_t toLeft = std::abs(p - left), toAbove = std::abs(p - above), toUpperLeft = std::abs(p - upperLeft);
    // Ties go to left, then above, as PNG requires. For left 10, above 20 and upperLeft 12, p is
    // 18 and the distances are 8, 2 and 6, so above wins.
    if (toLeft <= toAbove && toLeft <= toUpperLeft)
        return left;
    return toAbove <= toUpperLeft ? above : upperLeft;
}

bool isSampleDepth(int32_t bits)
{
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16;
}

} // namespace

CPredictorStream::CPredictorStream(const uint8_t* data, uint32_t size, const CPredictorParameters& parameters)
    : m_parameters(parameters)
{
    attach(data, size, false);
    const CPredictorParameters& p = parameters;
    if (p.columns < 1 || p.colors < 1 || !isSampleDepth(p.bitsPerComponent))
        return;
    // Both factors are below 2^31: the product fits 64 bits, and once it is known to be at most
    // 8 x size, so does its product with the bit depth.
    const uint64_t values = uint64_t(p.columns) * uint64_t(p.colors);
    if (values > uint64_t(size) * 8)
        return;
    const uint64_t dataBytes = (values * uint64_t(p.bitsPerComponent) + 7) / 8;
    if (dataBytes > size)
        return;
    const uint64_t pixelBytes = (uint64_t(p.colors) * uint64_t(p.bitsPerComponent) + 7) / 8;
    if (pixelBytes + dataBytes > UINT32_MAX)
        return;
    m_pixelBytes = uint32_t(pixelBytes);
    m_rowBytes = uint32_t(pixelBytes + dataBytes);
    m_row.assign(m_rowBytes, 0);
    m_above.assign(m_rowBytes, 0);
    m_readIndex = m_rowEnd = m_pixelBytes;
    m_valid = true;
}

bool CPredictorStream::readRow()
{
    int32_t algorithm = m_parameters.predictor;
    if (algorithm >= 10) {
        if (atEnd())
            return false;
        algorithm = 10 + next();
    }
    // The finished row becomes the one above and the older buffer is overwritten. Neither is
    // written below index pixel, so the leading zeros last; for the first row all of m_above is
    // zero.
    std::swap(m_row, m_above);
    const uint32_t pixel = m_pixelBytes;
    uint32_t i = pixel;
    for (; i < m_rowBytes && !atEnd(); ++i) {
        const uint32_t c = next();
        const uint32_t left = m_row[i - pixel], above = m_above[i], upperLeft = m_above[i - pixel];
        switch (algorithm) {
        case 11:
            m_row[i] = uint8_t(c + left);
            break;
        case 12:
            m_row[i] = uint8_t(c + above);
            break;
        case 13:
            m_row[i] = uint8_t(c + (left + above) / 2);
            break;
        case 14:
            m_row[i] = uint8_t(c + uint32_t(paeth(int32_t(left), int32_t(above), int32_t(upperLeft))));
            break;
        default:
            m_row[i] = uint8_t(c);
            break;
        }
    }
    if (m_parameters.predictor == 2)
        undoHorizontalDifferencing(i);
    m_readIndex = pixel;
    // A row cut short delivers only the bytes read; with none, i is still pixel and the stream
    // ends.
    m_rowEnd = i;
    return i > pixel;
}

void CPredictorStream::undoHorizontalDifferencing(uint32_t rowEnd)
{
    const uint32_t bits = uint32_t(m_parameters.bitsPerComponent);
    const uint32_t colors = uint32_t(m_parameters.colors);
    uint8_t* samples = m_row.data() + m_pixelBytes;
    // Only the samples wholly read: a row cut short by the end of the data keeps its bytes.
    const uint64_t values = uint64_t(m_parameters.columns) * colors;
    const uint64_t count = std::min(uint64_t(rowEnd - m_pixelBytes) * 8 / bits, values);
    if (bits == 8) {
        for (uint64_t k = colors; k < count; ++k)
            samples[k] = uint8_t(samples[k] + samples[k - colors]);
    } else if (bits == 16) {
        for (uint64_t k = colors; k < count; ++k) {
            // Both bytes are added as one big-endian number so that the carry crosses: 0x01FF plus
            // a difference of 1 gives 0x0200.
            const uint32_t sum = (uint32_t(samples[2 * k]) << 8 | samples[2 * k + 1]) +
                                 (uint32_t(samples[2 * (k - colors)]) << 8 | samples[2 * (k - colors) + 1]);
            samples[2 * k] = uint8_t(sum >> 8);
            samples[2 * k + 1] = uint8_t(sum);
        }
    } else {
        const uint32_t mask = (1u << bits) - 1;
        const auto shiftOf = [bits](uint64_t k) { return 8 - bits - uint32_t(k * bits % 8); };
        // Ascending order matters: the sample one pixel to the left must already be restored. At 4
        // bits, samples 0 and 1 share byte 0 with shifts 4 and 0, and the mask keeps a sum out of
        // its neighbour.
        for (uint64_t k = colors; k < count; ++k) {
            const uint32_t left = samples[(k - colors) * bits / 8] >> shiftOf(k - colors) & mask;
            uint8_t& byte = samples[k * bits / 8];
            const uint32_t shift = shiftOf(k);
            const uint32_t sum = ((byte >> shift & mask) + left) & mask;
            byte = uint8_t((byte & ~(mask << shift)) | sum << shift);
        }
    }
}

int CPredictorStream::nextByte()
{
    while (m_readIndex >= m_rowEnd) {
        if (m_ended || !m_valid)
            return -1;
        if (!readRow()) {
            m_ended = true;
            return -1;
        }
    }
    return m_row[m_readIndex++];
}

} // namespace Tk3D
