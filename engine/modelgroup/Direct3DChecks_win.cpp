// The subset vertex format of the portable vertex layout, checked against the platform's own header
// (the format bits are checked in engine/core).
#include <d3d9.h>

#include "engine/modelgroup/FvfLayout.h"

namespace Tk3D {

static_assert(uint32_t(kSubsetFVF) == uint32_t((D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX2)));

} // namespace Tk3D
