// The script tables of the light classes (internal). A class answers only the names of its own
// table: lights Ambient, Diffuse and Specular; point lights Position and Attenuation; directional
// and spot lights nothing.
#pragma once

#include "engine/core/JComClass_win.h"

namespace Tk3D {

const CDispatchTable& lightTable();
const CDispatchTable& pointLightTable();
const CDispatchTable& emptyLightTable();

} // namespace Tk3D
