/*
 * Turns a bottom-up frame over row by row, or hands back a top-down one without copying it.
 */
#include "engine/video/VideoFrameCopy.h"

#include <cstring>

namespace Tk3D {

const uint8_t* topDownVideoFrame(const VideoFrameLayout& layout, std::span<const uint8_t> sample,
                                 std::vector<uint8_t>& scratch)
{
    const size_t bytes = layout.frameBytes();
    if (bytes == 0 || sample.size() < bytes)
        return nullptr;
    if (layout.topDown)
        return sample.data();
    if (scratch.size() < bytes)
        scratch.resize(bytes);
    const size_t stride = layout.stride;
    // With height 3 and stride 8, row 0 is read from offset 16 and row 2 from offset 0.
    for (size_t row = 0; row < layout.height; ++row)
        std::memcpy(scratch.data() + row * stride, sample.data() + (layout.height - 1 - row) * stride, stride);
    return scratch.data();
}

} // namespace Tk3D
