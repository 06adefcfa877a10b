// Walks arbitrary bytes as the engine data of a "TySh" text layer: the parse and the walk must end
// inside the data, and give a text, nothing, or the layer's own error.
#include <cstddef>
#include <cstdint>

#include "engine/psd/LayerChannels.h"
#include "engine/psd/TextLayer.h"

using namespace Tk3D;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CTextLayerSource source;
    source.fileName = "fuzz.psd";
    source.layerName = "text";
    try {
        readTextEngineData({data, size}, CMatrix(), source);
    } catch (const CPSDFormatError&) {
    }
    return 0;
}
