// How an image file becomes a texture under the engine's texture settings: the format the texture
// is created in, the filter that converts the image, and the size after shrinking. Portable; the
// numbers are Direct3D's (D3DFORMAT, D3DX_FILTER_*) and are checked against the platform's headers
// where the device code uses them.
#pragma once

#include <cstdint>

namespace Tk3D {

namespace TextureFormat {
constexpr uint32_t fourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
constexpr uint32_t R8G8B8 = 20;
constexpr uint32_t A8R8G8B8 = 21;
constexpr uint32_t X8R8G8B8 = 22;
constexpr uint32_t R5G6B5 = 23;
constexpr uint32_t A4R4G4B4 = 26;
constexpr uint32_t DXT1 = fourCC('D', 'X', 'T', '1');
constexpr uint32_t DXT5 = fourCC('D', 'X', 'T', '5');
} // namespace TextureFormat

namespace ImageFilter {
constexpr uint32_t Triangle = 4;
constexpr uint32_t Dither = 0x80000;
} // namespace ImageFilter

struct TextureFormatChoice {
    uint32_t format;
    uint32_t filter;

    bool operator==(const TextureFormatChoice&) const = default;
};

// The setting TextureCompression applied to the format of an image file:
//   2: R8G8B8 becomes R5G6B5 and A8R8G8B8 becomes A4R4G4B4, filtered without dithering;
//   1: R8G8B8 becomes DXT1 and A8R8G8B8 becomes DXT5, filtered with dithering;
//   any other value: the file's format, filtered with dithering.
// Every other format (X8R8G8B8 among them) stays as it is. The filter is always the triangle filter.
TextureFormatChoice chooseTextureFormat(int32_t textureCompression, uint32_t fileFormat);

// The setting TextureResDegradation clamped to 0..31, the shifts an extent can take.
uint32_t clampResDegradation(int32_t degradation);

// An extent (width, height or depth) shifted right by the clamped degradation; 0 becomes 1.
uint32_t shrinkExtent(uint32_t extent, int32_t degradation);

} // namespace Tk3D
