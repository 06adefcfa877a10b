// LZW decoding of arbitrary codes: the first byte picks the early change (0 or 1) and a PNG
// predictor over rows of 1 to 16 bytes or none; the decoder stays inside the codes, and no code
// expands to more than the table's longest sequence.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/pdf/fuzz/FilterFuzz.h"

using namespace Tk3D;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    const uint8_t choice = data[0];
    CPDFObjectStore store;
    auto* parameters = store.make<CPDFDictionary>();
    parameters->set(u"EarlyChange", store.make<CPDFNumber>(choice & 1));
    if (choice & 2) {
        parameters->set(u"Predictor", store.make<CPDFNumber>(10 + (choice >> 2 & 7)));
        parameters->set(u"Columns", store.make<CPDFNumber>(1 + (choice >> 4)));
    }
    const size_t codes = (size - 1) * 8 / 9 + 1;
    if (FilterFuzz::decodeExactly(data + 1, size - 1, kPDFFilterLZW, parameters).size() > codes * 4096)
        std::abort();
    return 0;
}
