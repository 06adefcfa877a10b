/*
 * Turns texture settings into a format, a filter and a size, as pure functions of their arguments
 * that need no device and keep no state.
 */
#include "engine/texture/ImageLoadPlan.h"

namespace Tk3D {

TextureFormatChoice chooseTextureFormat(int32_t textureCompression, uint32_t fileFormat)
{
    using namespace TextureFormat;
    switch (textureCompression) {
    case 2:
        if (fileFormat == R8G8B8)
            fileFormat = R5G6B5;
        else if (fileFormat == A8R8G8B8)
            fileFormat = A4R4G4B4;
        return {fileFormat, ImageFilter::Triangle};
    case 1:
        if (fileFormat == R8G8B8)
            fileFormat = DXT1;
        else if (fileFormat == A8R8G8B8)
            fileFormat = DXT5;
        return {fileFormat, ImageFilter::Triangle | ImageFilter::Dither};
    default:
        return {fileFormat, ImageFilter::Triangle | ImageFilter::Dither};
    }
}

uint32_t clampResDegradation(int32_t degradation)
{
    if (degradation < 0)
        return 0;
    return degradation > 31 ? 31u : uint32_t(degradation);
}

uint32_t shrinkExtent(uint32_t extent, int32_t degradation)
{
    // With degradation 2 an extent of 256 becomes 64, while 3 becomes 0 and is raised to 1, so
    // small sides never vanish.
    const uint32_t shrunk = extent >> clampResDegradation(degradation);
    return shrunk ? shrunk : 1u;
}

} // namespace Tk3D
