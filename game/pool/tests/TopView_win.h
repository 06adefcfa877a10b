// The table seen straight from above for device tests: x across the screen, z up it, the cloth's
// plane filling the view from -halfWidth to halfWidth and -halfLength to halfLength; identity world
// and view transforms, no lighting, no depth test.
#pragma once

#include <d3d9.h>

namespace Tk3D::Testing {

void lookFromAbove(IDirect3DDevice9* device, float halfWidth, float halfLength);

} // namespace Tk3D::Testing
