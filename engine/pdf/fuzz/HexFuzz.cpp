// Hexadecimal decoding of arbitrary characters stays inside them and makes one byte of every two.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/pdf/fuzz/FilterFuzz.h"

using namespace Tk3D;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    if (FilterFuzz::decodeExactly(data, size, kPDFFilterHex).size() > (size + 1) / 2)
        std::abort();
    return 0;
}
