// Arbitrary annotation texts through the texture-map list reader.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/texgen/PipeMaps.h"
#include "engine/text/StructuredDataText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The reader's own exception is an accepted answer to a malformed text. Another exception type
    // escapes and ends the run, as does a stage above the limit.
    try {
        for (const Tk3D::CPipeMap& map : Tk3D::readPipeMaps(std::string(reinterpret_cast<const char*>(data), size)))
            if (map.stage > uint32_t(Tk3D::kMaxPipeMapStage)) __builtin_trap();
    } catch (const Tk3D::CStructuredDataText::exception&) {
    }
    return 0;
}
