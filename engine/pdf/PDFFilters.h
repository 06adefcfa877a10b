// The stream filters of PDF: decoding run-length, ASCII85, hexadecimal and LZW data (then undoing
// a predictor after LZW), and run-length encoding.
//
//   uint32_t length = uint32_t(encoded.size());
//   uint8_t* bytes = decodePDFStreamFilter(encoded.data(), length, kPDFFilterLZW, decodeParms);
//   if (bytes) { use(bytes, length); std::free(bytes); }
//
// Contracts:
// - `length` goes in as the size of `data` and comes back as the size of the result. The result
//   is a new block from malloc, the caller's to free (or to hand to CMemoryStream::attach as
//   owned); it is null, with length 0, exactly when nothing was decoded: no data, length 0, an
//   unknown kind, Flate (not available in this engine), refused predictor parameters, input whose
//   first element is already malformed, or memory running out.
// - Malformed input ends the decoded data at the offending byte, code or group; what came before
//   it is kept. No decoder reads or writes beyond its buffers.
// - Decode parameters, from the optional dictionary, as numbers rounded to integers: "Predictor"
//   (1), "Columns" (1), "Colors" (1), "BitsPerComponent" (8) and for LZW "EarlyChange" (1); a key
//   that is missing or not a number takes the default in brackets. See CPredictorStream for the
//   parameters that are refused.
#pragma once

#include <cstdint>

namespace Tk3D {

class CPDFDictionary;

enum PDFFilterKind : uint32_t {
    kPDFFilterRunLength = 1,
    kPDFFilterFlate = 2,
    kPDFFilterASCII85 = 3,
    kPDFFilterHex = 4,
    kPDFFilterLZW = 5,
};

uint8_t* decodePDFStreamFilter(const uint8_t* data, uint32_t& length, uint32_t kind,
                               const CPDFDictionary* parameters = nullptr);

// Run-length only: any other kind gives null and length 0, as does empty data.
uint8_t* encodePDFStreamFilter(const uint8_t* data, uint32_t& length, uint32_t kind);

// Decodes a group of n ASCII85 characters ('!' to 'u', 2 <= n <= 5) into n - 1 bytes, a short
// group counting as if completed with 'u'. Returns n - 1, or 0 (nothing written) for another n, a
// character outside the range, or a group whose value does not fit 32 bits (such as "uuuuu").
uint32_t decodeASCII85Group(const char* characters, uint8_t* output, uint32_t n);

} // namespace Tk3D
