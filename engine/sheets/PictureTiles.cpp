/*
 * Plans how a picture is cut into tiles when one texture may not hold it, using only arithmetic
 * and the size answers of the caller's callbacks. The texture chosen for the whole picture fixes
 * the step between tiles, and the step fixes the number of columns and rows. Each tile then gets
 * its own texture size, which may be smaller at the right and bottom, and a quad whose edges meet
 * those of its neighbours.
 */
#include "engine/sheets/PictureTiles.h"

#include <algorithm>
#include <limits>

namespace Tk3D {

namespace {

constexpr uint64_t kTileVertexBytes = 4 * sizeof(CTileVertex);

// Tiles along one side: one for up to two pixels, else one more per (texture - 2) pixels after
// the first three. Zero when the texture is too small to advance.
uint64_t tilesAlong(int32_t pixels, uint32_t texture)
{
    if (pixels <= 2)
        return 1;
    if (texture < 3)
        return 0;
    // With 256-texel textures, 256 pixels give 253 / 254 + 1 = 1 tile, 257 pixels give 254 / 254 +
    // 1 = 2, and 600 pixels give 597 / 254 + 1 = 3.
    return uint64_t(pixels - 3) / (texture - 2) + 1;
}

float reciprocal(uint32_t size)
{
    return size ? 1.0f / float(size) : 0.0f;
}

} // namespace

bool isBlockCompressed(TexelFormat format)
{
    switch (format) {
    case TexelFormat::Dxt1:
    case TexelFormat::Dxt2:
    case TexelFormat::Dxt3:
    case TexelFormat::Dxt4:
    case TexelFormat::Dxt5:
        return true;
    default:
        return false;
    }
}

CTextureAnswer choosePictureTexture(uint32_t width, uint32_t height, TexelFormat format, const TextureQuery& ask)
{
    const CTextureAnswer answer = ask(width, height, format);
    if (format == TexelFormat::A8R8G8B8 && answer.format == TexelFormat::A1R5G5B5)
        return ask(width, height, TexelFormat::A4R4G4B4);
    return answer;
}

std::vector<CPictureTilePlan> planPictureTiles(const CPictureGeometry& picture, const CTextureAnswer& texture,
                                               const CTextureRules& rules, const TextureSizeQuery& roundSize)
{
    std::vector<CPictureTilePlan> tiles;
    if (picture.width <= 0 || picture.height <= 0)
        return tiles;
    const uint64_t columns = tilesAlong(picture.width, texture.width);
    const uint64_t rows = tilesAlong(picture.height, texture.height);
    // The product is formed in 64 bits, where two 31-bit counts cannot overflow, and compared by
    // division. At 80 bytes per tile the limit is 53687091 tiles.
    if (columns == 0 || rows == 0 || columns * rows > std::numeric_limits<uint32_t>::max() / kTileVertexBytes)
        return tiles;

    // A side under three texels wraps around here, but it gets this far only with a single tile on
    // that axis, whose index 0 and last-edge case never use the step.
    const uint32_t stepX = texture.width - 2, stepY = texture.height - 2;
    const float width = float(picture.width), height = float(picture.height);
    const float spanX = picture.right - picture.left, spanY = picture.bottom - picture.top;
    // Pow2-only devices keep the rounded size; so do compressed formats on devices whose
    // non-power-of-two textures are conditional.
    const bool keepRounded = rules.pow2 && (!rules.nonPow2Conditional || isBlockCompressed(texture.format));

    tiles.resize(size_t(columns * rows));
    for (uint32_t j = 0; j < rows; ++j) {
        for (uint32_t i = 0; i < columns; ++i) {
            CPictureTilePlan& t = tiles[size_t(j) * columns + i];
            const bool lastColumn = i + 1 == columns, lastRow = j + 1 == rows;
            t.x = stepX * i;
            t.y = stepY * j;
            const uint32_t restX = uint32_t(picture.width) - t.x, restY = uint32_t(picture.height) - t.y;
            uint32_t w = restX, h = restY;
            roundSize(w, h);
            // For 92 remaining pixels rounded up to 128, a kept size leaves 36 texels unused and
            // the last u at 92 / 128. Otherwise the texture shrinks to 92 and u reaches 1.
            if (!keepRounded) {
                w = std::min(w, restX);
                h = std::min(h, restY);
                if (rules.squareOnly)
                    w = h = std::max(w, h);
            }
            t.textureWidth = w;
            t.textureHeight = h;
            t.coveredWidth = std::min(restX, w);
            t.coveredHeight = std::min(restY, h);

            // The half unit is the Direct3D 9 offset that lines texels up with pixels when one
            // unit is one pixel.
            const float xMin = picture.left + float(t.x) * spanX / width - 0.5f;
            const float yMin = picture.top + float(t.y) * spanY / height - 0.5f;
            // An inner right edge uses the same product as the next tile's left edge, so the two
            // coincide. The last edge comes straight from the rectangle, as the picture seldom
            // ends on a whole step.
            const float xMax = lastColumn ? picture.left + spanX - 0.5f
                                          : picture.left + spanX * float(stepX * (i + 1)) / width - 0.5f;
            const float yMax = lastRow ? picture.top + spanY - 0.5f
                                       : picture.top + spanY * float(stepY * (j + 1)) / height - 0.5f;
            // Interior edges start and end one texel inside the texture.
            const float du = reciprocal(w), dv = reciprocal(h);
            const float uMin = i == 0 ? 0.0f : du, vMin = j == 0 ? 0.0f : dv;
            // Neighbours meet on the same picture column: with 256-texel tiles, tile 0 ends at
            // texel 255, and tile 1, which starts at pixel 254, begins at its texel 1, also column
            // 255.
            const float uMax = (float(t.coveredWidth) - (lastColumn ? 0.0f : 1.0f)) * du;
            const float vMax = (float(t.coveredHeight) - (lastRow ? 0.0f : 1.0f)) * dv;
            t.vertices[0] = {xMin, yMin, 0, uMin, vMin};
            t.vertices[1] = {xMax, yMin, 0, uMax, vMin};
            t.vertices[2] = {xMax, yMax, 0, uMax, vMax};
            t.vertices[3] = {xMin, yMax, 0, uMin, vMax};
        }
    }
    return tiles;
}

} // namespace Tk3D
