// The texels of the sky's four computed images, as pure functions over plain buffers of
// 0xAARRGGBB texels (alpha always 0xFF). Portable; the texture values that hold them are
// engine/sky/SkyImages_win.h.
//
//   Dome     128 x 32  sky colour by azimuth (columns) and zenith angle 45..135 degrees (rows);
//                      columns 0..123 go once round, the last three repeat column 123
//   Zenith    32 x 32  the cap above 45 degrees on a square: concentric squares are rings of one
//                      zenith angle; azimuth 0 at the middle of the right edge, pi/2 of the bottom
//   Nadir    128 x 1   the horizon 5 degrees down, brightened towards the sun's azimuth
//   Sun       32 x 32  the sun disk in its disk colour with a raised-cosine rim of 2 degrees
//
// The sun lies at azimuth 0 and zenith angle |sun angle|, before the dome's turn.
#pragma once

#include <cstdint>

#include "engine/sky/SkyState.h"

namespace Tk3D {

enum class SkyImageKind : uint8_t { Dome, Zenith, Nadir, Sun };

struct CSkyImageSize {
    uint32_t width, height;
};
CSkyImageSize skyImageSize(SkyImageKind kind);

// The largest image the fill takes: its staging rows are this many texels apart at most.
constexpr uint32_t kSkyImageMaxSide = 256;

// The byte of a colour channel in the dome, zenith and nadir images: the low 8 bits of the
// nearest integer to 255 min(c, 1).
uint8_t skyTexelByte(float c);

// Fills `height` rows of `width` texels, `pitch` texels apart, for the sky's state. The sizes
// are those of the texture being filled (normally skyImageSize); the nadir image computes row 0
// only.
void fillSkyImageTexels(SkyImageKind kind, const CSkyState& state, uint32_t width, uint32_t height, uint32_t* texels,
                        uint32_t pitch);

} // namespace Tk3D
