/*
 * One function-local string, built on first call and shared by reference.
 */
#include "engine/app/TypedCharacters.h"

namespace Tk3D {

std::string& typedCharacters()
{
    static std::string characters;
    return characters;
}

} // namespace Tk3D
