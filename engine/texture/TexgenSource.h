// The part of an effect file that a plain shader compiler accepts, for compiling texture-shader
// functions out of it: functions, structures, typedefs, static variables, preprocessor lines and
// the declarations of numeric parameters (without annotations or initial values). Techniques and
// texture, sampler, shader and string parameters are left out. Every character that is left out
// becomes a blank (line feeds stay), so compiler messages keep their lines and columns. Portable.
#pragma once

#include <string>

namespace Tk3D {

std::string texgenCompilerSource(const std::string& effectText);

} // namespace Tk3D
