// Arbitrary texts through the texture-map list reader and the texture-shader source reduction.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/text/StructuredDataText.h"
#include "engine/texture/PipeMaps.h"
#include "engine/texture/TexgenSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The reduction must keep the byte count, embedded zeros included, as the text is built with
    // an explicit size.
    if (Tk3D::texgenCompilerSource(text).size() != size)
        __builtin_trap();
    try {
        // Only the reader's own exception counts as a refusal; another type would escape and end
        // the run.
        for (const Tk3D::CPipeMap& map : Tk3D::readPipeMaps(std::string(reinterpret_cast<const char*>(data), size)))
            if (map.stage > uint32_t(Tk3D::kMaxPipeMapStage))
                __builtin_trap();
    } catch (const Tk3D::CStructuredDataText::exception&) {
    }
    return 0;
}
