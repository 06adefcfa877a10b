// The sky's and the particles' images, painted texel by texel (0xAARRGGBB):
//   moon          a grey disc with darker seas and craters, clear around it
//   clouds        flat clouds seen from below: white where the cover is thick, clear between;
//                 repeating across the image's edges ("clouds_above" the same seen from above)
//   puffs         2 x 2 soft cloud puffs for the clouds made of particles
//   drop          a raindrop's streak, four texels wide
//   puff          the soft round puff of smoke and dust particles
#pragma once

#include <string>
#include <vector>

#include "data/generator/BallImages.h"

namespace Tk3D::PoolData {

struct CSkyImage {
    std::string file; // under the Media folder: "sky/..." or "Particles/..."
    CImage image;
};

std::vector<CSkyImage> skyImages();

} // namespace Tk3D::PoolData
