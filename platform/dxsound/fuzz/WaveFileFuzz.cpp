// Fuzz target of the wave reader: any input either is refused or yields exactly GetSize() sample
// bytes, all of them inside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/dxsound/WaveFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Tk3D::CWaveFile file;
    if (file.OpenFromMemory(data, size) != Tk3D::WaveError::None)
        return 0;
    if (file.GetSize() > size)
        std::abort();
    std::vector<uint8_t> part(333);
    size_t total = 0;
    while (const size_t n = file.Read(part.data(), part.size()))
        total += n;
    if (total != file.GetSize())
        std::abort();
    return 0;
}
