// The script tables of the constant values of the math and Direct3D record types. The value
// classes live in the scene library; their members live here and are bound to the value types by
// bindConstantValueTables(), which the engine object runs when it is made.
#pragma once

#include "engine/core/JComClass.h"

namespace Tk3D {

const CDispatchTable& matrixValueTable();     // JValue<CMatrix>
const CDispatchTable& vector3ValueTable();    // JValue<CVector3<float>>
const CDispatchTable& quaternionValueTable(); // JValue<CQuaternion<float>>
const CDispatchTable& colourValueTable();     // JValue<D3DCOLORVALUE>
const CDispatchTable& materialValueTable();   // JValue<D3DMATERIAL9>
const CDispatchTable& vertexBufferDescValueTable(); // JValue<D3DVERTEXBUFFER_DESC>

// Binds the six tables to their value types. Running it again changes nothing.
void bindConstantValueTables();

} // namespace Tk3D
