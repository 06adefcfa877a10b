// The value a value object's cache holds before anything is stored in it. A type whose default is
// not its value-initialised state specialises this next to its own definition.
#pragma once

namespace Tk3D {

template <class T>
struct CValueDefault {
    static T make() { return T(); }
};

} // namespace Tk3D
