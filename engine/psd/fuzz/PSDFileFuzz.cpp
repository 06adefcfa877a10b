// Reads arbitrary bytes as a PSD file into plain data, then decodes the channels of every layer
// into a small picture. The reader must fail with its own error or stay inside the file and the
// picture (ASan watches both).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/psd/PSDFile.h"

using namespace Tk3D;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const CPSDDocument doc = readPSDDocument({data, size}, "fuzz.psd");
        for (const CPSDLayerData& layer : doc.layers) {
            CPixelTarget target;
            target.width = uint32_t(std::clamp<int64_t>(layer.layer.width(), 0, 64));
            target.height = uint32_t(std::clamp<int64_t>(layer.layer.height(), 0, 64));
            target.pitch = size_t(target.width) * 4;
            std::vector<uint8_t> pixels(target.pitch * target.height);
            target.bits = pixels.data();
            try {
                decodeLayerChannels({data + layer.channelDataOffset, size_t(layer.layer.channelDataSize())},
                                    layer.layer, target, "fuzz.psd");
            } catch (const CPSDFormatError&) {
            }
        }
    } catch (const CPSDFormatError&) {
    }
    return 0;
}
