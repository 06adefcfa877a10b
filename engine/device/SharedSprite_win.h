// The engine's one D3DX sprite, for any drawing code that draws through a sprite (text with D3DX
// fonts, for one). It is made on the first request when a device exists, and from then on made
// and released with every device through the device event groups; lost and reset follow the device.
#pragma once

#include <d3dx9.h>

namespace Tk3D {

// The sprite, or null without a device (or when the device could not make one). Callers begin and
// end it around their drawing and hold no reference beyond that.
ID3DXSprite* sharedSprite();

} // namespace Tk3D
