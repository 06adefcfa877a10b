// The script table of JModelTextureMap (internal): Texture, MagFilter, MinFilter, MipFilter,
// WrapModeU, WrapModeV, CoordTransformFlags and CoordSource, all properties.
#pragma once

#include "engine/core/JComClass_win.h"

namespace Tk3D {

const CDispatchTable& textureMapTable();

} // namespace Tk3D
