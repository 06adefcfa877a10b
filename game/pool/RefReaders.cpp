/*
 * Turns ids from a byte cursor into registry objects through one shared template, so the three
 * readers differ only in type and error wording.
 */
#include "game/pool/RefReaders.h"

#include <string>

#include "game/pool/Ball.h"
#include "game/pool/BallClass.h"
#include "game/pool/Pocket.h"
#include "game/pool/StateError.h"

namespace Tk3D {

namespace {

template <class T>
T* readRef(CByteReader& in, const char* what)
{
    const size_t start = in.position();
    const int32_t id = in.i32();
    if (id == -1)
        return nullptr;
    if (T* object = JIDClass<T>::find(id))
        return object;
    // Reading the id has already moved the cursor, so it goes back before the throw.
    in.seek(start);
    throw CStateError(std::string("Unknown ") + what + " id " + std::to_string(id));
}

} // namespace

JBallClass* readBallClassRef(CByteReader& in)
{
    return readRef<JBallClass>(in, "ball class");
}

JBall* readBallRef(CByteReader& in)
{
    return readRef<JBall>(in, "ball");
}

JPocket* readPocketRef(CByteReader& in)
{
    return readRef<JPocket>(in, "pocket");
}

} // namespace Tk3D
