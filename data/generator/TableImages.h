// The tiling images of the table's surfaces, painted procedurally (each repeats seamlessly in both
// directions; the device makes their mip-maps when it loads them):
//   cloth    a plain weave of fine threads over a faint mottle, near white (the material's colour
//            makes it green; the cushions use a darker shade of the same cloth)
//   wood     a reddish hardwood with its grain along u: growth rings warped by noise, pores and
//            a few darker streaks
//   leather  dark brown pebbled leather for the pockets
//   pearl    an off-white inlay for the rails' sights
// The table model maps them in metres (TableModel.h): one image covers kClothTile, kWoodTile
// and kLeatherTile metres.
#pragma once

#include <cstdint>

#include "data/generator/BallImages.h"

namespace Tk3D::PoolData {

inline constexpr float kClothTile = 0.25f;
inline constexpr float kWoodTile = 0.8f;
inline constexpr float kLeatherTile = 0.15f;

// Edge lengths of the images the generator writes.
inline constexpr uint32_t kClothImageSize = 512, kWoodImageSize = 512, kLeatherImageSize = 128, kPearlImageSize = 32;

CImage paintCloth(uint32_t size = kClothImageSize);
CImage paintWood(uint32_t size = kWoodImageSize);
CImage paintLeather(uint32_t size = kLeatherImageSize);
CImage paintPearl(uint32_t size = kPearlImageSize);

// The image's texel as 0..1 channels, and back (clamped).
struct CColour {
    float r = 0, g = 0, b = 0;
};
CColour colourOf(uint32_t argb);
uint32_t packColour(const CColour& c);

} // namespace Tk3D::PoolData
