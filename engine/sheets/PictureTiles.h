// How a picture is split into textures the device accepts. Both steps are pure functions of the
// picture and of what the device answers, so any device limit can be tried without a device:
//
//   const CTextureAnswer best = choosePictureTexture(width, height, TexelFormat::A8R8G8B8, ask);
//   const std::vector<CPictureTilePlan> tiles = planPictureTiles(picture, best, rules, roundSize);
//
// Contracts:
// - Neighbouring tiles overlap by two pixels: tile (i, j) starts at ((Tw - 2) i, (Th - 2) j) of
//   the picture, where Tw x Th is the largest texture the device gives for the whole picture.
// - Tiles come row by row (tile number j * columns + i); each has four vertices of a triangle
//   fan, 20 bytes each (position x, y, z, texture u, v), ready for a D3DFVF_XYZ | D3DFVF_TEX1
//   vertex buffer.
// - A picture that cannot be tiled (an empty picture, textures of fewer than three texels per
//   side for a picture wider or higher than two, or more tiles than 32-bit buffer sizes can
//   hold) gets no tiles.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace Tk3D {

// Texel formats, numbered as Direct3D numbers them (the device half converts by a cast); any
// other format the device answers is carried through unchanged.
enum class TexelFormat : uint32_t {
    Unknown = 0,
    A8R8G8B8 = 21,
    X8R8G8B8 = 22,
    A1R5G5B5 = 25,
    A4R4G4B4 = 26,
    Dxt1 = 0x31545844, // "DXT1"
    Dxt2 = 0x32545844,
    Dxt3 = 0x33545844,
    Dxt4 = 0x34545844,
    Dxt5 = 0x35545844,
};

bool isBlockCompressed(TexelFormat format);

// A texture size and format as the device gives it for a request.
struct CTextureAnswer {
    uint32_t width = 0;
    uint32_t height = 0;
    TexelFormat format = TexelFormat::Unknown;
};

// Asks the device for a one-level texture of that size and format (D3DXCheckTextureRequirements).
using TextureQuery = std::function<CTextureAnswer(uint32_t width, uint32_t height, TexelFormat format)>;

// The texture size and format for a whole picture: the device's answer for the picture's own
// size and format, except that a request for A8R8G8B8 answered with A1R5G5B5 is asked again with
// A4R4G4B4 (four bits of alpha are better than one).
CTextureAnswer choosePictureTexture(uint32_t width, uint32_t height, TexelFormat format, const TextureQuery& ask);

// The TextureCaps bits that decide tile sizes.
struct CTextureRules {
    bool pow2 = false;               // D3DPTEXTURECAPS_POW2
    bool nonPow2Conditional = false; // D3DPTEXTURECAPS_NONPOW2CONDITIONAL
    bool squareOnly = false;         // D3DPTEXTURECAPS_SQUAREONLY
};

// Rounds a requested texture size to one the device accepts (D3DXCheckTextureRequirements
// without a format).
using TextureSizeQuery = std::function<void(uint32_t& width, uint32_t& height)>;

// A picture: its size in pixels and the rectangle it covers in its sheet's space.
struct CPictureGeometry {
    int32_t width = 0;
    int32_t height = 0;
    float left = 0, top = 0, right = 0, bottom = 0;
};

struct CTileVertex {
    float x, y, z;
    float u, v;
};
static_assert(sizeof(CTileVertex) == 20);

struct CPictureTilePlan {
    uint32_t x = 0, y = 0;                        // the tile's first pixel in the picture
    uint32_t textureWidth = 0, textureHeight = 0; // the tile's texture
    uint32_t coveredWidth = 0, coveredHeight = 0; // pixels of the picture the texture holds
    CTileVertex vertices[4];                      // a triangle fan
};

// The tiles of a picture whose largest texture is `texture` (from choosePictureTexture).
std::vector<CPictureTilePlan> planPictureTiles(const CPictureGeometry& picture, const CTextureAnswer& texture,
                                               const CTextureRules& rules, const TextureSizeQuery& roundSize);

} // namespace Tk3D
