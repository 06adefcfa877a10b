// Where the hall's lamps hang, shared by the rooms (which draw the shades and their lights) and
// the tables (whose cloth shows the light pool under them). Metres, in the table's frame: the
// cloth at y = 0, the table's long axis along z, its centre at the origin. A room's floor lies at
// kFloorBelowCloth below the cloth (the table load stands the room on the table's feet).
#pragma once

#include <array>

#include "engine/core/Math.h"

namespace Tk3D::PoolData::HallLayout {

// The cloth above the room's floor (the table's legs end there).
inline constexpr float kFloorBelowCloth = 0.76f;

// Three shades in a row over the table's centre line; the lamps' light comes from just inside
// the shades' openings.
inline constexpr int kLampCount = 3;
inline constexpr float kLampSpacing = 0.95f;    // between neighbouring lamps, along z
inline constexpr float kLampHeight = 1.0f;      // the shades' lower rims above the cloth
inline constexpr float kShadeRadius = 0.21f;    // the shades' lower rims
inline constexpr float kShadeTopRadius = 0.07f; // where a shade meets its stem
inline constexpr float kShadeDepth = 0.16f;     // rim to top
inline constexpr float kCanopyHeight = 1.42f;   // the bar the shades hang from, above the cloth

// The light of each lamp: where it starts (centre of the shade's opening, a little inside), its
// colour (0..1, warm white) and its fall-off 1 / (a0 + a1 d + a2 d^2) with the distance d; the
// shade lets it out within a cone about straight down, fully within kLampConeFull of its axis
// (cosine), fading to nothing at kLampConeEdge, beyond which only kLampSpill of it escapes.
inline constexpr float kLampLightRise = 0.04f;
inline constexpr float kLampColour[3] = {1.0f, 0.9f, 0.72f};
inline constexpr float kLampAttenuation[3] = {1.0f, 0.0f, 0.6f};
inline constexpr float kLampConeFull = 0.7f;
inline constexpr float kLampConeEdge = 0.3f;
inline constexpr float kLampSpill = 0.06f;

// Centre of lamp `i` (0 to kLampCount - 1, head end first) at its shade's rim, table frame.
inline CVector3f lampCentre(int i)
{
    return CVector3f(0.0f, kLampHeight, (float(i) - float(kLampCount - 1) / 2) * kLampSpacing);
}

// Where lamp `i`'s light starts, table frame.
inline CVector3f lampLightPosition(int i)
{
    CVector3f p = lampCentre(i);
    p.y += kLampLightRise;
    return p;
}

} // namespace Tk3D::PoolData::HallLayout
