// A game state, ball record or object id that is refused: read from a saved game or a network
// message, it names an object that does not exist or holds a value that cannot be applied.
#pragma once

#include <stdexcept>

namespace Tk3D {

class CStateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace Tk3D
