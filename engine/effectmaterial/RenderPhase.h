// Where effect drawing stands, engine-wide: 0 idle, 1 while a material is being begun, 2 when an
// effect is begun and no object's states are set, 3 when an object's states are set and must be
// undone. Main thread only.
#pragma once

#include "engine/light/LightScopes.h"

namespace Tk3D {

int& renderPhase();

// The light set the effect light arrays were last filled from; beginning a material forgets it.
LightSetKey& materialLightSetKey();

} // namespace Tk3D
