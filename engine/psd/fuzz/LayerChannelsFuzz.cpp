// Decodes arbitrary channel data: the first bytes describe the layer (size, channel ids and
// lengths, opacity, multiply), the rest is its channel data. The decoder must fail with its own
// error or decode within the data and the picture (ASan watches both).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/bytes/ByteReader.h"
#include "engine/psd/LayerChannels.h"

using namespace Tk3D;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CBigEndianByteReader in(data, size);
    CPSDLayerDescription layer;
    std::vector<uint8_t> pixels;
    CPixelTarget target;
    try {
        layer.right = in.u8() % 40;
        layer.bottom = in.u8() % 40;
        layer.channelCount = in.u8() % 5;
        for (uint32_t i = 0; i < layer.channelCount; ++i)
            layer.channels[i] = {int16_t(int8_t(in.u8()) % 4), in.u16()};
        layer.opacity = in.u8();
        layer.multiply = in.u8() & 1;
        // The picture may be smaller than the layer.
        target.width = uint32_t(layer.right) - in.u8() % 3 % (uint32_t(layer.right) + 1);
        target.height = uint32_t(layer.bottom);
    } catch (const CByteReadError&) {
        return 0;
    }
    target.pitch = size_t(target.width) * 4;
    pixels.resize(target.pitch * target.height);
    target.bits = pixels.data();
    try {
        decodeLayerChannels({data + in.position(), in.remaining()}, layer, target, "fuzz.psd");
    } catch (const CPSDFormatError&) {
    }
    return 0;
}
