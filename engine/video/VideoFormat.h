// The frame formats the video renderer takes: which RGB subtype it asks for, whether it accepts an
// offered type, and how the rows of an accepted frame lie in a sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace Tk3D {

// The uncompressed RGB subtypes of a video stream (Other: anything else).
enum class VideoSubtype { Rgb565, Rgb555, Rgb32, Rgb24, Other };

// Pixel formats of frames and of the back buffer, as far as the renderer tells them apart.
enum class VideoPixelFormat { R5G6B5, X1R5G5B5, X8R8G8B8, R8G8B8 };

// Frames are at most this many pixels wide and high.
constexpr int32_t kMaxVideoSide = 16384;

// The subtype matching the back buffer: RGB565, RGB555 or RGB32 for those back-buffer formats,
// RGB24 for any other (nullopt: a format of none of the four).
VideoSubtype preferredVideoSubtype(std::optional<VideoPixelFormat> backBuffer);

// The answer to an offered media type.
enum class VideoTypeAnswer {
    Accepted,
    NotVideoInfo, // the format block is not a complete video info header
    Refused,      // not video, a subtype other than the preferred one or RGB24, or unusable dimensions
};

struct VideoTypeOffer {
    bool videoInfo = false;  // the format type is the video info header and the block holds one
    bool videoMajor = false; // the major type is video
    VideoSubtype subtype = VideoSubtype::Other;
    int32_t width = 0;  // biWidth
    int32_t height = 0; // biHeight (negative: the rows are stored top-down)
};

VideoTypeAnswer checkVideoType(const VideoTypeOffer& offer, VideoSubtype preferred);

// Where the rows of one frame lie.
struct VideoFrameLayout {
    VideoPixelFormat format = VideoPixelFormat::R8G8B8;
    uint32_t width = 0;
    uint32_t height = 0;  // |biHeight|
    uint32_t stride = 0;  // bytes per row: width x bytes per pixel rounded up to a multiple of 4
    bool topDown = false; // biHeight < 0; otherwise the last row comes first

    size_t frameBytes() const { return static_cast<size_t>(stride) * height; }
};

// The layout of frames of `subtype` (RGB565 and RGB555 take 2 bytes a pixel, RGB32 4, any other
// subtype is read as RGB24 with 3); nullopt when the width is not 1..kMaxVideoSide or |height| is not.
std::optional<VideoFrameLayout> videoFrameLayout(VideoSubtype subtype, int32_t width, int32_t height);

} // namespace Tk3D
