/*
 * Halves material colours on a copy, leaving the caller's material alone; diffuse (1, 0.8, 0.6, 1)
 * becomes (0.5, 0.4, 0.3, 1).
 */
#include "engine/effectmaterial/MaterialColours.h"

namespace Tk3D {

namespace {

D3DCOLORVALUE scaled(const D3DCOLORVALUE& c, float f, bool alphaToo)
{
    return {c.r * f, c.g * f, c.b * f, alphaToo ? c.a * f : c.a};
}

} // namespace

D3DMATERIAL9 halfIntensity(const D3DMATERIAL9& m)
{
    D3DMATERIAL9 r = m;
    r.Diffuse = scaled(m.Diffuse, 0.5f, false);
    r.Ambient = scaled(m.Ambient, 0.5f, true);
    r.Emissive = scaled(m.Emissive, 0.5f, true);
    return r;
}

} // namespace Tk3D
