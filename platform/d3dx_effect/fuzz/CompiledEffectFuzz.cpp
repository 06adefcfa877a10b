// Feeds arbitrary bytes to the compiled-effect reader; what it accepts must write back to the
// same bytes.
#include "platform/d3dx_effect/CompiledEffect.h"
#include "platform/d3dx_effect/Token.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        Tk3D::Fx::EffectData e = Tk3D::Fx::readCompiledEffect(data, size);
        std::vector<uint8_t> again = Tk3D::Fx::writeCompiledEffect(e);
        if (again.size() != size || !std::equal(again.begin(), again.end(), data))
            std::abort();
    } catch (const Tk3D::Fx::EffectError&) {
    }
    return 0;
}
