// Small, real image files written in memory for tests: every format the image header check reads,
// decodable by the platform's image loader. Damaged files are made by patching their fields:
//
//   CByteWriter bmp(ImageFiles::bmp(4, 4));
//   bmp.patchU32(ImageFiles::kBmpWidthAt, 60000);
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace Tk3D::Testing::ImageFiles {

// Where the header fields that tests change lie.
constexpr size_t kBmpPixelOffsetAt = 10, kBmpWidthAt = 18, kBmpHeightAt = 22;
constexpr size_t kTgaWidthAt = 12, kTgaHeightAt = 14;
constexpr size_t kDdsHeightAt = 12, kDdsWidthAt = 16, kDdsMipCountAt = 28;
constexpr size_t kPngWidthAt = 16, kPngHeightAt = 20;
constexpr size_t kJpgFrameHeightAt = 76, kJpgFrameWidthAt = 78; // in jpg()'s layout

// Uncompressed BMP with an information header of 40 bytes, bottom-up (a negative height writes it
// top-down); 8 bits per pixel come with a grey colour table of 256 entries, 24 and 32 without.
std::vector<uint8_t> bmp(uint32_t width, int32_t height, uint16_t bitsPerPixel = 24);

// Run-length encoded BMP of 8 bits per pixel with a grey colour table: each row an absolute run
// of its first three pixels (when it has them) and runs of one value for the rest.
std::vector<uint8_t> bmpRle8(uint32_t width, uint32_t height);

// The colour of texel (x, y) of slice z as 0xAARRGGBB; row 0 is the top row.
using TexelColour = std::function<uint32_t(uint32_t x, uint32_t y, uint32_t z)>;
// Every texel one colour.
TexelColour solid(uint32_t argb);

// True-colour TGA of 24 bits per pixel, plain or run-length encoded (packets within a row).
std::vector<uint8_t> tga(uint16_t width, uint16_t height, bool runLength = false);
// Uncompressed true-colour TGA of 24 or 32 bits per pixel, top row first, with the texels of
// `colour` (24 bits drop the alpha).
std::vector<uint8_t> tga(uint16_t width, uint16_t height, uint8_t bitsPerPixel, const TexelColour& colour);

enum class DdsKind { Argb8, Xrgb8, Dxt1, CubeArgb8, VolumeArgb8 };
// DDS with `mipLevels` levels (0 writes none and leaves the level count out); a volume is
// `depth` slices deep. The 32-bit kinds take their texels from `colour` when one is given, at
// every level and face.
std::vector<uint8_t> dds(DdsKind kind, uint32_t width, uint32_t height, uint32_t mipLevels = 1, uint32_t depth = 1,
                         const TexelColour& colour = {});

// 8-bit RGB PNG, not interlaced, its pixels in stored (uncompressed) deflate blocks.
std::vector<uint8_t> png(uint32_t width, uint32_t height);

// Baseline grey JPG of one flat colour.
std::vector<uint8_t> jpg(uint16_t width, uint16_t height);

} // namespace Tk3D::Testing::ImageFiles
