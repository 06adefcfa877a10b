/*
 * Decides about video types with plain values, free of platform types. preferredVideoSubtype picks
 * the subtype to ask for, and checkVideoType judges an offer against it, using videoFrameLayout as
 * its test of the dimensions, so an accepted offer has a layout.
 */
#include "engine/video/VideoFormat.h"

#include <cstdlib>

namespace Tk3D {

VideoSubtype preferredVideoSubtype(std::optional<VideoPixelFormat> backBuffer)
{
    if (!backBuffer)
        return VideoSubtype::Rgb24;
    switch (*backBuffer) {
    case VideoPixelFormat::R5G6B5:
        return VideoSubtype::Rgb565;
    case VideoPixelFormat::X1R5G5B5:
        return VideoSubtype::Rgb555;
    case VideoPixelFormat::X8R8G8B8:
        return VideoSubtype::Rgb32;
    case VideoPixelFormat::R8G8B8:
        break;
    }
    return VideoSubtype::Rgb24;
}

VideoTypeAnswer checkVideoType(const VideoTypeOffer& offer, VideoSubtype preferred)
{
    // Comes first because without a header the width and height of the offer were never filled in.
    if (!offer.videoInfo)
        return VideoTypeAnswer::NotVideoInfo;
    if (!offer.videoMajor || (offer.subtype != preferred && offer.subtype != VideoSubtype::Rgb24))
        return VideoTypeAnswer::Refused;
    if (!videoFrameLayout(offer.subtype, offer.width, offer.height))
        return VideoTypeAnswer::Refused;
    return VideoTypeAnswer::Accepted;
}

std::optional<VideoFrameLayout> videoFrameLayout(VideoSubtype subtype, int32_t width, int32_t height)
{
    // The lower bound on the height also keeps the most negative int32_t away from std::abs, which
    // cannot represent its result.
    if (width < 1 || width > kMaxVideoSide || height == 0 || height < -kMaxVideoSide || height > kMaxVideoSide)
        return std::nullopt;
    VideoFrameLayout layout;
    uint32_t bytesPerPixel = 3;
    switch (subtype) {
    case VideoSubtype::Rgb565:
        layout.format = VideoPixelFormat::R5G6B5;
        bytesPerPixel = 2;
        break;
    case VideoSubtype::Rgb555:
        layout.format = VideoPixelFormat::X1R5G5B5;
        bytesPerPixel = 2;
        break;
    case VideoSubtype::Rgb32:
        layout.format = VideoPixelFormat::X8R8G8B8;
        bytesPerPixel = 4;
        break;
    case VideoSubtype::Rgb24:
    case VideoSubtype::Other:
        layout.format = VideoPixelFormat::R8G8B8;
        break;
    }
    layout.width = static_cast<uint32_t>(width);
    layout.height = static_cast<uint32_t>(std::abs(height));
    // Five RGB24 pixels take 15 bytes: 15 + 3 = 18, and clearing the low two bits gives 16. The
    // largest row, 16384 * 4 bytes, is far from overflowing.
    layout.stride = (layout.width * bytesPerPixel + 3u) & ~3u;
    layout.topDown = height < 0;
    return layout;
}

} // namespace Tk3D
