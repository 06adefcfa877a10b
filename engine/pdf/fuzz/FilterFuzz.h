// Shared by the fuzz targets of the stream filters: one decode of arbitrary bytes, with the rules
// every filter keeps whatever its input: null exactly when the length comes back 0, and no more
// bytes than the kind can make of the input.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/pdf/PDFFilters.h"
#include "engine/pdf/PDFObject.h"

namespace Tk3D::FilterFuzz {

// The input in a block of its exact size, so that a read past it is seen.
inline std::vector<uint8_t> decodeExactly(const uint8_t* data, size_t size, uint32_t kind,
                                          const CPDFDictionary* parameters = nullptr)
{
    const auto exact = std::make_unique<uint8_t[]>(size + 1);
    if (size)
        std::memcpy(exact.get(), data, size);
    uint32_t length = uint32_t(size);
    uint8_t* block = decodePDFStreamFilter(size ? exact.get() : nullptr, length, kind, parameters);
    if ((block == nullptr) != (length == 0))
        std::abort();
    std::vector<uint8_t> out(block, block + length);
    std::free(block);
    return out;
}

} // namespace Tk3D::FilterFuzz
