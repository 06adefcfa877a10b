// Predictors over arbitrary rows: the first four bytes give the predictor (2 or 10 to 15, or any
// other), the columns, the colors and the bit depth (some of them refused); the stream stays
// inside the data and never gives more bytes than it was given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/pdf/PDFFilterStreams.h"

using namespace Tk3D;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > (1u << 16))
        return 0;
    static const int32_t kPredictors[] = {2, 10, 11, 12, 13, 14, 15, 3};
    const CPredictorParameters parameters{kPredictors[data[0] & 7], int32_t(data[1]) - 2, 1 + (data[2] & 7),
                                          int32_t(data[3] % 20)};
    std::vector<uint8_t> rows(data + 4, data + size);
    CPredictorStream stream(rows.data(), uint32_t(rows.size()), parameters);
    const std::vector<uint8_t> out = stream.readAll();
    if (out.size() > rows.size() || (!stream.valid() && !out.empty()))
        std::abort();
    return 0;
}
