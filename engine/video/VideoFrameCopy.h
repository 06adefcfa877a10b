// The rows of one video frame as they come in a sample, handed on top row first.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/video/VideoFormat.h"

namespace Tk3D {

// The frame's top row, followed by the others `layout.stride` bytes apart, or null when `sample`
// holds fewer than height x stride bytes (the frame is then dropped). A top-down frame is used
// where it lies; a bottom-up one is turned over into `scratch`, which keeps its size between frames.
const uint8_t* topDownVideoFrame(const VideoFrameLayout& layout, std::span<const uint8_t> sample,
                                 std::vector<uint8_t>& scratch);

} // namespace Tk3D
