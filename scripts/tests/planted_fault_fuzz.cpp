// A fuzz target with a planted fault for the test of scripts/fuzz.sh (fuzz-test.sh): every input
// overflows a signed integer, so the first input libFuzzer runs is undefined behaviour that
// UndefinedBehaviorSanitizer reports.
#include <climits>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    volatile int total = INT_MAX;
    total = total + int(size % 2) + 1;
    return 0;
}
