// The small images of the world's effects and sky, texel by texel (ARGB, 8 bits each):
//   sun flare     a white glow fading from the centre to nothing at the edge (in the colour; the
//                 alpha opaque)
//   water normals a volume of gently rolling normals, packed as 0.5 + 0.5 n (x in red, y in
//                 green, z in blue), repeating across the volume's edges
//   aim spot      the mark where the cue tip will hit: a bright red disc with a dark red rim,
//                 filling most of the image, on transparent texels
//   ball shadow   a soft dark disc, opaque in the centre
#pragma once

#include <cstdint>

namespace Tk3D::PoolData {

uint32_t sunFlareTexel(uint32_t x, uint32_t y, uint32_t size);
uint32_t waterNormalTexel(uint32_t x, uint32_t y, uint32_t z, uint32_t size, uint32_t depth);
uint32_t aimSpotTexel(uint32_t x, uint32_t y, uint32_t size);
uint32_t ballShadowTexel(uint32_t x, uint32_t y, uint32_t size);

} // namespace Tk3D::PoolData
