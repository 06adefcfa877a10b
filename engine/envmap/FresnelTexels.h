// The processing of a Fresnel reflection texture on the processor: every texel of a plane map
// whose texels show the directions of a paraboloid map (platform/d3dx_envmap/ParaboloidMap.h) gets
// the Fresnel reflectance of its direction and a light highlight. Portable; texels are 32-bit ARGB.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/Math.h"

namespace Tk3D {

// The Fresnel reflectance of unpolarised light meeting a surface of relative refraction index
// `eta` at an angle whose cosine is `cosTheta` (0 to 1):
//   g = sqrt(eta² + c² - 1), F = ½ (g - c)² / (g + c)² · (1 + (c (g + c) - 1)² / (c (g - c) + 1)²).
float fresnelTerm(float cosTheta, float eta);

struct FresnelShading {
    int32_t mode = 3;          // 0, 1, 2 or 3
    float refractionIndex = 0; // 0: the mode's default, 2.0 in mode 0 and 1.378 in the others
    CVector3f highlight;       // the highlight colour (r, g, b)
    CVector3f light;           // unit vector towards the light, or zero for no highlight
};

// The refraction index the shading uses.
float effectiveRefractionIndex(const FresnelShading& shading);

// One texel of colour `argb` showing direction `d`. Mode 2 keeps the texel as it is. The other
// modes weight red, green and blue by F (modes 0 and 3) or 0.75 F (mode 1), where F is the Fresnel
// term of d.y, raised to 0.95 F + 0.05 except in mode 3; alpha becomes F in mode 0 and 1 - F
// otherwise; and each colour channel gets highlight × s added, s = (-(light · d))^35 in mode 0 and
// 2.3 (-(light · d))^1000 in the others (0 when -(light · d) is negative). Channels are written as
// D3DXCOLOR converts them: 1 or more gives 255, 0 or less 0, otherwise value × 255 + 0.5 truncated.
uint32_t shadeFresnelTexel(uint32_t argb, const CVector3f& d, const FresnelShading& shading);

// Shades every texel of an n x n map (rows `pitch` bytes apart) with the direction its position
// shows.
void shadeFresnelTexels(uint8_t* bits, std::size_t pitch, uint32_t size, const FresnelShading& shading);

} // namespace Tk3D
