/*
 * Converts a style's scales to 16.16 fixed point and computes the padded row size of glyph
 * bitmaps.
 */
#include "engine/sheets/GlyphSource.h"

#include <algorithm>
#include <cmath>

namespace Tk3D {

namespace {

int32_t fixed16(float scale)
{
    const double v = std::isnan(scale) ? 0.0 : std::clamp(double(scale) * 65536.0, -2147483648.0, 2147483647.0);
    return int32_t(std::lround(v));
}

} // namespace

CGlyphScale glyphScaleOf(const CTextStyle& style)
{
    return {fixed16(style.horizontalScale), fixed16(style.verticalScale)};
}

uint32_t glyphRowBytes(uint32_t width, GlyphDepth depth)
{
    // A width of 10 takes 12 bytes as Gray8; as Mono it takes 2, padded to 4.
    const uint64_t bytes = depth == GlyphDepth::Gray8 ? width : (uint64_t(width) + 7) / 8;
    return uint32_t((bytes + 3) / 4 * 4);
}

} // namespace Tk3D
