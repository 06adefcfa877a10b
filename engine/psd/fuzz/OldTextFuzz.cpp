// Reads arbitrary bytes as a "tySh" text block: the reader must fail with its own error or stay
// inside the block, whatever its counts say.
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
        readOldTextLayer(CBigEndianByteReader(data, size), source);
    } catch (const CPSDFormatError&) {
    } catch (const CByteReadError&) {
    }
    return 0;
}
