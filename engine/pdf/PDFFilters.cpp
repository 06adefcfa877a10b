#include "engine/pdf/PDFFilters.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <vector>

#include "engine/bytes/ByteOrder.h"
#include "engine/pdf/PDFFilterStreams.h"
#include "engine/pdf/PDFObject.h"
#include "engine/text/TextNumbers.h"

namespace Tk3D {

namespace {

using CFilterInput = std::span<const uint8_t>;
using CFilterOutput = std::vector<uint8_t>;

constexpr uint8_t kRunLengthEnd = 128;
constexpr uint32_t kRunLengthMaxRun = 128;

// A decode parameter as an integer: the number rounded, saturated to 32 bits; `fallback` when the
// key is missing, not a number, or not a number at all (NaN).
int32_t integerParameter(const CPDFDictionary* parameters, const char* key, int32_t fallback)
{
    const auto* number = parameters ? CPDFObject::as<CPDFNumber>(parameters->lookup(key)) : nullptr;
    if (!number || std::isnan(number->value))
        return fallback;
    const double rounded = std::round(number->value);
    if (rounded <= double(INT32_MIN))
        return INT32_MIN;
    if (rounded >= double(INT32_MAX))
        return INT32_MAX;
    return int32_t(rounded);
}

// The result handed over as a malloc block; null and length 0 when it is empty.
uint8_t* handOver(const CFilterOutput& bytes, uint32_t& length)
{
    length = 0;
    if (bytes.empty() || bytes.size() > UINT32_MAX)
        return nullptr;
    auto* block = static_cast<uint8_t*>(std::malloc(bytes.size()));
    if (!block)
        return nullptr;
    std::memcpy(block, bytes.data(), bytes.size());
    length = uint32_t(bytes.size());
    return block;
}

CFilterOutput decodeRunLength(CFilterInput in)
{
    // First the size, so that the output is allocated once.
    size_t size = 0;
    for (size_t i = 0; i < in.size() && in[i] != kRunLengthEnd;) {
        const uint32_t length = in[i++];
        if (length < kRunLengthEnd) {
            const size_t count = std::min<size_t>(length + 1, in.size() - i);
            size += count;
            i += count;
        } else if (i < in.size()) {
            size += 257 - length;
            ++i;
        } else {
            break;
        }
    }
    CFilterOutput out(size);
    size_t at = 0;
    for (size_t i = 0; at < size;) {
        const uint32_t length = in[i++];
        if (length < kRunLengthEnd) {
            // A literal run cut short by the end of the data keeps the bytes that are there.
            const size_t count = std::min<size_t>(length + 1, in.size() - i);
            std::memcpy(out.data() + at, in.data() + i, count);
            at += count;
            i += count;
        } else {
            std::memset(out.data() + at, in[i++], 257 - length);
            at += 257 - length;
        }
    }
    return out;
}

// Calls emit(byte) for each byte of the run-length encoding, end mark included.
template <class Emit>
void encodeRunLength(CFilterInput in, Emit&& emit)
{
    const size_t n = in.size();
    for (size_t i = 0; i < n;) {
        if (i + 1 == n || in[i + 1] == in[i]) {
            uint32_t count = 1;
            while (i + count < n && count < kRunLengthMaxRun && in[i + count] == in[i])
                ++count;
            emit(uint8_t(count == 1 ? 0 : 257 - count));
            emit(in[i]);
            i += count;
            continue;
        }
        // A literal run goes on while the next byte differs from the one after it; the last byte
        // of the data joins it.
        size_t end = i;
        while (end < n && end - i < kRunLengthMaxRun && (end + 1 == n || in[end] != in[end + 1]))
            ++end;
        emit(uint8_t(end - i - 1));
        for (; i < end; ++i)
            emit(in[i]);
    }
    emit(kRunLengthEnd);
}

CFilterOutput decodeASCII85(CFilterInput in)
{
    CFilterOutput out;
    out.reserve(in.size() / 5 * 4 + 4);
    char group[5];
    uint32_t count = 0;
    uint8_t bytes[4];
    for (const uint8_t c : in) {
        if (c == '\r' || c == '\n')
            continue;
        if (c == 'z' && count == 0) {
            out.insert(out.end(), 4, 0);
            continue;
        }
        if (c < '!' || c > 'u')
            break; // the end mark "~>", a 'z' inside a group, or any other character
        group[count++] = char(c);
        if (count == 5) {
            count = 0;
            if (!decodeASCII85Group(group, bytes, 5))
                return out; // a group above 2^32 - 1 ends the data
            out.insert(out.end(), bytes, bytes + 4);
        }
    }
    if (count >= 2) {
        const uint32_t produced = decodeASCII85Group(group, bytes, count);
        out.insert(out.end(), bytes, bytes + produced);
    }
    return out;
}

CFilterOutput decodeHex(CFilterInput in)
{
    CFilterOutput out;
    out.reserve(in.size() / 2 + 1);
    int high = -1;
    for (const uint8_t c : in) {
        if (c == '\r' || c == '\n')
            continue;
        const bool letter = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
        if (!letter && (c < '0' || c > '9'))
            break; // the end mark '>' or any other character
        const int digit = TextNumbers::digitValue(char(c));
        const int value = digit < 16 ? digit : 0; // letters past 'f' count as 0
        if (high < 0) {
            high = value;
        } else {
            out.push_back(uint8_t(high << 4 | value));
            high = -1;
        }
    }
    if (high >= 0)
        out.push_back(uint8_t(high << 4));
    return out;
}

CPredictorParameters predictorParameters(const CPDFDictionary* parameters)
{
    return {integerParameter(parameters, "Predictor", 1), integerParameter(parameters, "Columns", 1),
            integerParameter(parameters, "Colors", 1), integerParameter(parameters, "BitsPerComponent", 8)};
}

// The predictor undone over decoded bytes; false when its parameters are refused.
bool undoPredictor(CFilterOutput& bytes, const CPDFDictionary* parameters)
{
    const CPredictorParameters predictor = predictorParameters(parameters);
    if (predictor.predictor == 1)
        return true;
    if (bytes.size() > UINT32_MAX)
        return false;
    CPredictorStream rows(bytes.data(), uint32_t(bytes.size()), predictor);
    if (!rows.valid())
        return false;
    bytes = rows.readAll();
    return true;
}

} // namespace

uint32_t decodeASCII85Group(const char* characters, uint8_t* output, uint32_t n)
{
    if (!characters || !output || n < 2 || n > 5)
        return 0;
    uint64_t value = 0;
    for (uint32_t i = 0; i < 5; ++i) {
        const auto c = uint8_t(i < n ? characters[i] : 'u');
        if (c < '!' || c > 'u')
            return 0;
        value = value * 85 + (c - '!');
    }
    if (value > UINT32_MAX)
        return 0;
    uint8_t bytes[4];
    storeBytes<ByteOrder::Big>(bytes, uint32_t(value));
    std::memcpy(output, bytes, n - 1);
    return n - 1;
}

uint8_t* decodePDFStreamFilter(const uint8_t* data, uint32_t& length, uint32_t kind, const CPDFDictionary* parameters)
{
    const CFilterInput in(data, data ? length : 0);
    length = 0;
    if (in.empty())
        return nullptr;
    try {
        CFilterOutput out;
        switch (kind) {
        case kPDFFilterRunLength:
            out = decodeRunLength(in);
            break;
        case kPDFFilterFlate:
            return nullptr; // not available: nothing is decoded
        case kPDFFilterASCII85:
            out = decodeASCII85(in);
            break;
        case kPDFFilterHex:
            out = decodeHex(in);
            break;
        case kPDFFilterLZW: {
            const int32_t earlyChange = integerParameter(parameters, "EarlyChange", 1);
            out = CLZWStream(in.data(), uint32_t(in.size()), earlyChange).readAll();
            if (!undoPredictor(out, parameters))
                return nullptr;
            break;
        }
        default:
            return nullptr;
        }
        return handOver(out, length);
    } catch (const std::bad_alloc&) {
        length = 0;
        return nullptr;
    }
}

uint8_t* encodePDFStreamFilter(const uint8_t* data, uint32_t& length, uint32_t kind)
{
    const CFilterInput in(data, data ? length : 0);
    length = 0;
    if (in.empty() || kind != kPDFFilterRunLength)
        return nullptr;
    uint64_t size = 0;
    encodeRunLength(in, [&size](uint8_t) { ++size; });
    if (size > UINT32_MAX)
        return nullptr;
    auto* block = static_cast<uint8_t*>(std::malloc(size_t(size)));
    if (!block)
        return nullptr;
    uint8_t* at = block;
    encodeRunLength(in, [&at](uint8_t byte) { *at++ = byte; });
    length = uint32_t(size);
    return block;
}

} // namespace Tk3D
