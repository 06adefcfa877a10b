// The pixels of a PSD raster layer: its channel data decoded into a picture.
//
// The channel data of a layer is the layer's channels one after the other, in the order of the
// layer record's channel table. Each channel starts with a 2-byte compression code (big-endian):
// 0 raw (height rows of width bytes), 1 run-length (a table of height 2-byte row lengths, then
// the rows in the PackBits scheme; every row is found through the table).
//
// Channel ids: -1 transparency, 0 red, 1 green, 2 blue. Transparency values are scaled by the
// layer's opacity. The colours of a multiply layer are blended towards white by the transparency
// already decoded (so the transparency channel, which Photoshop lists first, comes before them).
// Channels with other ids (user masks) are passed over.
//
// Contracts:
// - Nothing is read outside the data: a channel, a raw channel's rows, a row-length table or a
//   run-length row that reaches past the channel's length is a CPSDFormatError naming the file,
//   the layer and the channel; so is a compression code other than 0 and 1.
// - Nothing is written outside the target: rows and columns beyond its size are decoded and
//   dropped; a run-length row stops at the layer's width.
// - Before decoding, every pixel of the layer inside the target becomes opaque black, so
//   channels the layer does not have read as 0 (colours) and 255 (transparency).
// - The work is bounded by the data and the pixels produced, whatever the rectangle says: rows
//   of no pixels are not walked, pixels outside the target are passed at once, and rows that the
//   table starts on the same bytes pass long stretches of -128 at once.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "engine/sheets/PictureTiles.h"
#include "engine/sheets/PixelTarget.h"

namespace Tk3D {

class CPSDFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CPSDChannel {
    int16_t id = 0;      // -1 transparency, 0 red, 1 green, 2 blue, others skipped
    uint32_t length = 0; // bytes of channel data, compression code included
};

// A raster layer as the PSD reader describes it to its picture.
struct CPSDLayerDescription {
    std::string name;
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    std::array<CPSDChannel, 4> channels{};
    uint32_t channelCount = 0; // at most 4
    uint8_t opacity = 255;
    bool multiply = false; // blend key "mul "
    TexelFormat format = TexelFormat::X8R8G8B8;

    // right - left and bottom - top, exact for any rectangle (the reader refuses a layer whose
    // sides do not fit 32 bits, the picture's size).
    int64_t width() const { return int64_t(right) - left; }
    int64_t height() const { return int64_t(bottom) - top; }
    // The total of the listed channels' lengths: the size of the layer's channel data.
    uint64_t channelDataSize() const;
};

// Decodes the layer's channel data (`data`, from the file named `fileName`) into `target`.
void decodeLayerChannels(std::span<const uint8_t> data, const CPSDLayerDescription& layer, const CPixelTarget& target,
                         const std::string& fileName);

} // namespace Tk3D
