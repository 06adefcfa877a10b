// Streams that undo a PDF stream filter as they are read: LZW codes (CLZWStream) and the PNG and
// TIFF predictors (CPredictorStream). Each is a CMemoryStream over its input bytes, which it does
// not own; nextByte gives the decoded bytes one by one, readAll the rest of them.
//
//   CLZWStream lzw(encoded.data(), uint32_t(encoded.size()), 1);
//   std::vector<uint8_t> decoded = lzw.readAll();
//   CPredictorStream rows(decoded.data(), uint32_t(decoded.size()), {12, 4, 3, 8});
//   if (rows.valid())
//       pixels = rows.readAll();
//
// Contracts:
// - The input is read up to its end and never past it; malformed input ends the decoded bytes at
//   the offending code or row, keeping what came before.
// - Decoded bytes are 0..255 and -1 marks the end, for good (not the signed bytes of readByte).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/pdf/MemoryStream.h"

namespace Tk3D {

class CPDFFilterStream : public CMemoryStream {
public:
    // The next decoded byte, or -1 at the end of the decoded data.
    virtual int nextByte() = 0;
    // Every decoded byte not read yet.
    std::vector<uint8_t> readAll();
};

// LZW codes of 9 to 12 bits, most significant bit first, with the clear code 256 and the end code
// 257. The code width grows when the next free code plus `earlyChange` reaches 512, 1024 and 2048
// (earlyChange 1 is the usual PDF form, 0 the late one). A code past the table, or one equal to
// the next free code right after a reset, ends the data.
class CLZWStream : public CPDFFilterStream {
public:
    CLZWStream(const uint8_t* data, uint32_t size, int32_t earlyChange = 1);
    int nextByte() override;

private:
    static constexpr uint32_t kTableSize = 4097;
    struct CEntry {
        uint16_t length;
        uint16_t prefix;
        uint8_t last;
    };
    void reset();
    uint32_t readCode();
    // Expands a code of the table into the sequence buffer; false for a code the table lacks.
    bool decodeCode(uint32_t code);
    void expand(uint32_t code);

    std::array<CEntry, kTableSize> m_table{};
    std::array<uint8_t, kTableSize> m_sequence{};
    uint32_t m_sequenceLength = 0;
    uint32_t m_readIndex = 0;
    uint32_t m_bits = 0; // bit buffer, its low m_bitCount bits pending
    uint32_t m_bitCount = 0;
    uint32_t m_codeWidth = 9;
    uint32_t m_nextCode = 258;
    int32_t m_earlyChange;
    uint32_t m_previousCode = 0;
    bool m_firstCode = true;
    bool m_ended = false;
};

// The decode parameters of a predictor, as the stream dictionary gives them.
struct CPredictorParameters {
    int32_t predictor = 1;
    int32_t columns = 1;
    int32_t colors = 1;
    int32_t bitsPerComponent = 8;
};

// Undoes a predictor row by row: 2 the TIFF horizontal differencing, 10 and above PNG rows that
// each begin with their algorithm byte (10 + byte: 10 none, 11 Sub, 12 Up, 13 Average, 14 Paeth;
// other values copy). Any other predictor copies the rows.
//
// Parameters are refused (valid() false, nothing decoded) when Columns or Colors is below 1,
// BitsPerComponent is not 1, 2, 4, 8 or 16, or one row would be longer than the whole input: such
// a row cannot be filled by the data and would only size a buffer from untrusted numbers.
class CPredictorStream : public CPDFFilterStream {
public:
    CPredictorStream(const uint8_t* data, uint32_t size, const CPredictorParameters& parameters);
    bool valid() const { return m_valid; }
    int nextByte() override;

private:
    // Reads and un-predicts the next row; false at the end of the data.
    bool readRow();
    void undoHorizontalDifferencing(uint32_t rowEnd);

    CPredictorParameters m_parameters;
    bool m_valid = false;
    uint32_t m_pixelBytes = 0; // leading zero bytes: the left neighbour of the first pixel
    uint32_t m_rowBytes = 0;   // those plus the bytes of one row
    std::vector<uint8_t> m_row;
    std::vector<uint8_t> m_above; // the row before, for Paeth's upper-left byte
    uint32_t m_readIndex = 0;
    uint32_t m_rowEnd = 0;
    bool m_ended = false;
};

} // namespace Tk3D
