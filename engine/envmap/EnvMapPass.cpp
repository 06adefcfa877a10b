/*
 * Holds one flag for the whole program, false until somebody sets it.
 */
#include "engine/envmap/EnvMapPass.h"

namespace Tk3D {

bool& environmentMapPass()
{
    static bool pass = false;
    return pass;
}

} // namespace Tk3D
