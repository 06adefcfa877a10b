// The cue's images, painted along the cue (u from the tip to the butt, v around it) at the
// sections of CueModel.h: the blue-chalked leather tip, the white ferrule, a maple shaft and a
// butt that makes each style:
//   kCueClassic  an ebony butt with four maple points, a black linen wrap and white rings
//   kCueWhite    a white pearl butt with blue rings and a grey wrap
//   kCueCarved   a one-piece cue of reddish rosewood with brass rings and a leather wrap
// The cue selector's items show them in this order.
#pragma once

#include <cstdint>

#include "data/generator/BallImages.h"

namespace Tk3D::PoolData {

enum CueStyle { kCueClassic, kCueWhite, kCueCarved, kCueStyleCount };

// The image file of each style, in "pool_tex/kii", and the images' size.
const char* cueImageName(CueStyle style);
inline constexpr uint32_t kCueImageWidth = 1024, kCueImageHeight = 64;

CImage paintCue(CueStyle style, uint32_t width = kCueImageWidth, uint32_t height = kCueImageHeight);

} // namespace Tk3D::PoolData
