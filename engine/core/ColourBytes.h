// Colours of float channels as the bytes of a D3DCOLOR.
#pragma once

#include <cstdint>

#include "engine/core/D3DTypes.h"

namespace Tk3D {

// One colour channel as a byte: 255 at or above 1, 0 at or below 0, otherwise the nearest integer
// to c x 255 + 0.5.
uint8_t colourChannelByte(float c);
// A D3DCOLOR (A, R, G, B bytes) from four channels.
D3DCOLOR colourBytes(float r, float g, float b, float a);

} // namespace Tk3D
