// Material colours as the engine applies them: diffuse, ambient and emissive at half intensity
// (diffuse alpha, specular and power unchanged). Portable.
#pragma once

#include "engine/core/D3DTypes.h"

namespace Tk3D {

D3DMATERIAL9 halfIntensity(const D3DMATERIAL9& material);

} // namespace Tk3D
