// Run-length decoding of arbitrary bytes stays inside them and makes at most 128 bytes of every
// two; encoding them and decoding the result gives them back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/pdf/fuzz/FilterFuzz.h"

using namespace Tk3D;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    const std::vector<uint8_t> decoded = FilterFuzz::decodeExactly(data, size, kPDFFilterRunLength);
    if (decoded.size() > (size + 1) / 2 * 128)
        std::abort();
    uint32_t length = uint32_t(size);
    uint8_t* encoded = encodePDFStreamFilter(data, length, kPDFFilterRunLength);
    if (size && (!encoded || length > 2 * size + 1 || encoded[length - 1] != 128))
        std::abort();
    const std::vector<uint8_t> back = FilterFuzz::decodeExactly(encoded, length, kPDFFilterRunLength);
    std::free(encoded);
    if (back.size() != size || (size && std::memcmp(back.data(), data, size) != 0))
        std::abort();
    return 0;
}
